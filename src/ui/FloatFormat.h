#pragma once

#include <QString>

// Numbers written through a picture of the kind the grid footers and reports give: "####.##元", "共：####张",
// "0.00", "#,##0.00". '#' is an optional digit, '0' a required one, '.' the decimal point and ',' (anywhere
// in the integer part) asks for thousands separators; every other character is printed as it stands, before
// or after the number. The integer part always shows at least one digit, so zero is "0" rather than nothing
// and 0.5 is "0.5". More integer digits than the picture has places are all written. The value is first taken
// to 15 significant digits and then rounded half away from zero, so 2.005 shows as 2.01 the way it was typed,
// not as the binary double nearest to it would round. A result that rounds to zero carries no minus sign.
class FloatFormat {
public:
    static QString format(const QString& pattern, double value);
};
