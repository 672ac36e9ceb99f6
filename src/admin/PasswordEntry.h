#pragma once

#include <QString>

class Prompt;
class QWidget;

// The two password edits of the user editor and the password change: both filled (blanks at the ends do not
// count) and equal, letter case included. On failure the user has been told (提示, information icon) and the
// dialog stays open; on success *hash holds what I_SysUser.Pass stores for the trimmed password.
bool AcceptNewPassword(Prompt& prompt, QWidget* parent, const QString& newPass, const QString& confirm,
                       QString* hash);
