#pragma once

struct sqlite3;

// The collation PINYIN on a connection: Chinese text in the order a Chinese clerk expects (by pinyin, as the
// Chinese locale's collator orders it), Latin letters without regard to case. Statements name it where a list
// of people is ordered: "Order BY Transactor COLLATE PINYIN".
namespace ChineseCollation {

constexpr const char* kName = "PINYIN";

// False when the engine refused it.
bool install(sqlite3* db);

} // namespace ChineseCollation
