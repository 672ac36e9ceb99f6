#pragma once

#include "StoreResult.h"

#include <QString>
#include <optional>

// 兹介绍人数: how many people a letter introduces, printed as "兹介绍张三等贰人". A count only, in figures (2, ２)
// or Chinese numerals (贰, 二, 两, 拾贰, 十二, 一百零五), from 1 to 999; left empty, the paper reads "张三等人".
// A name typed there ("刘德华") would print "等刘德华人".
namespace IntroducedCount {

// The number a text names, or nothing for an empty text or one that is no count.
std::optional<int> read(const QString& typed);

// Done for an empty text or a count; otherwise why not, in the clerk's words.
StoreResult check(const QString& typed);

} // namespace IntroducedCount
