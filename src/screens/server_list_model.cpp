/*
 * Implements the dashboard list model. reset swaps in a prebuilt vector of heading, card and
 * divider rows together with a copy of the connected server, and data answers view roles from
 * those rows. Card text comes from the static helpers, which read members through memberOrNull, so
 * missing members and non-object records read as null. The card variant is recomputed from the
 * stored connected copy on each read, so it stays fixed until the next reset. Pressing a card
 * copies its record and emits it together with its variant.
 */
#include "screens/server_list_model.h"

namespace orv {
namespace {

// A member that is missing reads as null, the way the server's own records compare.
const Json& memberOrNull(const Json& record, const char* name) {
  // A function-local static, so the returned reference stays valid after the call; a default-built
  // Json is null.
  static const Json kNull;
  // Arrays, strings and other non-objects have no members, so every name on them reads as null.
  if (!record.is_object()) return kNull;
  const auto it = record.find(name);
  return it == record.end() ? kNull : *it;
}

}  // namespace

void ServerListModel::reset(std::vector<Row> rows, std::optional<Json> connected) {
  // Compared before the move empties rows; countChanged follows endResetModel, so listeners
  // already see the new rows.
  const bool countChanges = rows.size() != rows_.size();
  beginResetModel();
  rows_ = std::move(rows);
  connected_ = std::move(connected);
  endResetModel();
  if (countChanges) emit countChanged();
}

CardVariant ServerListModel::variantAt(int index) const {
  const Row& r = rows_[index];
  // Rows without a server, meaning headings and dividers, read as Free.
  return r.server ? variantOf(*r.server, connected_) : CardVariant::Free;
}

void ServerListModel::press(int index) {
  // Headings and dividers have no button, and out-of-range indexes from the view are ignored.
  if (index < 0 || index >= count() || rows_[index].kind != Row::Kind::Card) return;
  // A copy: the handler may run past the next rebuild, which invalidates the row.
  const Json server = *rows_[index].server;
  emit buttonPressed(server, variantAt(index));
}

int ServerListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const Row& r = rows_[index.row()];
  switch (role) {
    case KindRole:
      switch (r.kind) {
        case Row::Kind::Heading:
          return QStringLiteral("heading");
        case Row::Kind::Divider:
          return QStringLiteral("divider");
        case Row::Kind::Card:
          return QStringLiteral("card");
      }
      // Reached only for a Kind value outside the three named ones.
      return {};
    case HeadingRole:
      return r.heading;
    default:
      break;
  }
  // Card-only roles asked of a heading or divider give an empty QVariant.
  if (!r.server) return {};
  switch (role) {
    case TitleRole:
      return titleOf(*r.server);
    case SubtitleRole:
      return subtitleOf(*r.server);
    case FlagUrlRole:
      return flagUrlOf(*r.server);
    case VariantRole:
      switch (variantOf(*r.server, connected_)) {
        case CardVariant::Free:
          return QStringLiteral("free");
        case CardVariant::Connected:
          return QStringLiteral("connected");
        case CardVariant::Switch:
          return QStringLiteral("switch");
      }
      return {};
    case ButtonTextRole:
      return variantOf(*r.server, connected_) == CardVariant::Connected
                 ? QStringLiteral("Disconnect")
                 : QStringLiteral("Connect");
    default:
      return {};
  }
}

QHash<int, QByteArray> ServerListModel::roleNames() const {
  return {{KindRole, "kind"},
          {HeadingRole, "heading"},
          {TitleRole, "title"},
          {SubtitleRole, "subtitle"},
          {FlagUrlRole, "flagUrl"},
          {VariantRole, "variant"},
          {ButtonTextRole, "buttonText"}};
}

QString ServerListModel::titleOf(const Json& server) {
  const Json& name = memberOrNull(server, "Name");
  // Only a missing or null Name gives the fallback; an empty string or a number is still rendered
  // as text.
  return name.is_null() ? QStringLiteral("Unnamed Server") : renderAsText(name);
}

QString ServerListModel::subtitleOf(const Json& server) {
  const Json& ip = memberOrNull(server, "IP");
  return ip.is_null() ? QString() : renderAsText(ip);
}

QString ServerListModel::flagUrlOf(const Json& server) {
  const Json& flag = memberOrNull(server, "Flag");
  return flag.is_null() ? QString() : renderAsText(flag);
}

CardVariant ServerListModel::variantOf(const Json& server, const std::optional<Json>& connected) {
  // With no connected server every card is Free; otherwise a card is Connected on equal IP and
  // Switch on any other.
  if (!connected) return CardVariant::Free;
  return memberOrNull(server, "IP") == memberOrNull(*connected, "IP") ? CardVariant::Connected
                                                                      : CardVariant::Switch;
}

}  // namespace orv
