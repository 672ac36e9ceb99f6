#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace reports::engine {

// Bar codes of templates, encoded through libzint into the rectangles of their dark modules. The encoder
// checks what the symbology allows before libzint sees the value, so that the clerk reads why in Chinese.
class BarcodeEncoder {
public:
    struct Symbol {
        QList<QRectF> bars; // in symbol units, from (0, 0)
        QSizeF size;        // the extent of bars
        int modules = 0;    // modules across the symbol
        bool matrix = false;
        QString humanText; // what a 1D code prints under its bars, check digit included
    };

    // The names files give (bcCode128, bcCodeQR, …), without case. Empty when the name is unknown.
    static QString symbologyName(const QString& barType);
    static bool isKnown(const QString& barType) { return !symbologyName(barType).isEmpty(); }
    static bool isMatrix(const QString& barType);
    // False with a message (without the object's name) when the value cannot be this bar code.
    static bool encode(const QString& barType, const QString& value, Symbol* symbol, QString* error);

    // Longer values are refused before encoding: no symbology holds more than a few thousand characters.
    static constexpr int MaxValueLength = 3000;
};

} // namespace reports::engine
