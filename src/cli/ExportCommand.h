#pragma once

#include <QStringList>

// intro-letters-cli export --account ACCOUNT --out FILE.xlsx: the letters of one account set under the letter
// grid's shown columns, as the grid's 导出到Excel writes them. Exit status 0 on success.
int exportCommand(const QStringList& args);
