/*
 * Tracks a screen's life with two flags: dispose clears mounted only once, and firstFrameShown
 * runs afterFirstFrame at most once, and only while mounted.
 */
#include "app/screen_state.h"

namespace orv {

ScreenState::ScreenState(AppContext& app) : app_(app) {}

ScreenState::~ScreenState() = default;

void ScreenState::dispose() {
  if (!mounted_) return;
  mounted_ = false;
  emit mountedChanged();
}

void ScreenState::firstFrameShown() {
  if (firstFrameSeen_ || !mounted_) return;
  firstFrameSeen_ = true;
  afterFirstFrame();
}

}  // namespace orv
