#pragma once

#include <QString>
#include <QStringList>

namespace orv {

enum class ShellFamily { Posix, Cmd };

// The shell family of the host the program was built for.
ShellFamily hostShellFamily();

// Quotes one argument for /bin/sh so that it reaches the program as exactly one argument.
QString posixQuote(const QString& arg);

// Quotes one argument for a command line run by `cmd.exe /c`: first as the C runtime splits
// arguments, then with every cmd.exe metacharacter (including % and ") escaped by a caret, so
// that the shell neither splits, redirects nor expands anything in it.
QString cmdQuote(const QString& arg);

// The full command line handed to the shell: the program followed by its arguments, each
// quoted for the family.
QString shellCommandLine(ShellFamily family, const QString& program, const QStringList& args);

}  // namespace orv
