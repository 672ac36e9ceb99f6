/*
 * Maps a template's bar-code type name to a libzint symbology, checks the value against what that
 * type allows, and turns libzint's vector output into bar rectangles. find strips a leading "bc"
 * and matches the rest against the types table without case. checkValue gives a Chinese reason
 * before libzint is called. encode then picks the check-digit variant when the value already
 * carries its check digit, renders vectors, and moves the bars to start at (0, 0). Every failure
 * leaves an empty Symbol and a message in error.
 */
#include "BarcodeEncoder.h"

#include <zint.h>

#include <memory>

namespace reports::engine {

namespace {

// Which pre-check checkValue applies to a type's value before libzint sees it.
enum class Check { None, Digits, Code128A, Code128B, Code128C };

struct Type {
    const char* name;  // as in files, without the "bc" prefix
    const char* shown; // as a clerk knows it
    int symbology;
    Check check;
    QList<int> lengths; // digit counts allowed; empty: any
    bool matrix;
};

// Values given with their check digit go to the variants of the symbology that verify it.
const QList<Type>& types() {
    // Code128A and Code128C share BARCODE_CODE128 and differ only in their pre-check. EAN-8 and
    // EAN-13 share BARCODE_EANX, and their two-entry lengths lists let encode pick the check-digit
    // variant.
    static const QList<Type> list = {
        {"Code39", "Code 39", BARCODE_CODE39, Check::None, {}, false},
        {"Code39Extended", "Code 39 扩展", BARCODE_EXCODE39, Check::None, {}, false},
        {"Code128", "Code 128", BARCODE_CODE128, Check::None, {}, false},
        {"Code128A", "Code 128 A", BARCODE_CODE128, Check::Code128A, {}, false},
        {"Code128B", "Code 128 B", BARCODE_CODE128B, Check::Code128B, {}, false},
        {"Code128C", "Code 128 C", BARCODE_CODE128, Check::Code128C, {}, false},
        {"CodeEAN8", "EAN-8", BARCODE_EANX, Check::Digits, {7, 8}, false},
        {"CodeEAN13", "EAN-13", BARCODE_EANX, Check::Digits, {12, 13}, false},
        {"CodeUPC_A", "UPC-A", BARCODE_UPCA, Check::Digits, {11, 12}, false},
        {"Code_2_5_interleaved", "交叉二五码", BARCODE_C25INTER, Check::Digits, {}, false},
        {"CodeQR", "QR 码", BARCODE_QRCODE, Check::None, {}, true},
        {"CodeDataMatrix", "Data Matrix", BARCODE_DATAMATRIX, Check::None, {}, true},
        {"CodePDF417", "PDF417", BARCODE_PDF417, Check::None, {}, true},
    };
    return list;
}

const Type* find(const QString& barType) {
    // Example: " BCCodeQR " trims to "BCCodeQR", loses "BC", and matches "CodeQR". A bare "bc"
    // becomes empty and matches nothing.
    QString name = barType.trimmed();
    if (name.startsWith(QLatin1String("bc"), Qt::CaseInsensitive))
        name = name.mid(2);
    for (const Type& t : types())
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool allDigits(const QString& s) {
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The first character a set cannot hold, or -1.
int outsideRange(const QString& s, ushort low, ushort high) {
    for (int i = 0; i < s.size(); ++i)
        if (s.at(i).unicode() < low || s.at(i).unicode() > high)
            return i;
    return -1;
}

QString checkValue(const Type& t, const QString& value) {
    const QString shown = QString::fromUtf8(t.shown);
    switch (t.check) {
    case Check::Digits:
        if (!allDigits(value))
            return QStringLiteral("%1 条码只能是数字").arg(shown);
        // Example: an EAN-13 value of 10 digits is refused as needing 12 or 13 digits, with 10
        // given. Interleaved 2 of 5 has no list, so any number of digits passes.
        if (!t.lengths.isEmpty() && !t.lengths.contains(int(value.size())))
            return QStringLiteral("%1 条码要 %2 位数字（不含校验位）或 %3 位（含校验位），这里是 %4 位")
                .arg(shown)
                .arg(t.lengths.first())
                .arg(t.lengths.last())
                .arg(value.size());
        break;
    case Check::Code128A:
        // Code 128 A accepts code points 0 to 95 only, which leaves out lowercase letters.
        if (outsideRange(value, 0, 95) >= 0)
            return QStringLiteral("%1 只能有大写字母、数字、标点和控制字符").arg(shown);
        break;
    case Check::Code128B:
        if (outsideRange(value, 32, 127) >= 0)
            return QStringLiteral("%1 只能有可打印的 ASCII 字符").arg(shown);
        break;
    case Check::Code128C:
        // Code 128 C packs digits in pairs, so "12345" is refused for its odd length.
        if (!allDigits(value) || value.size() % 2 != 0)
            return QStringLiteral("%1 只能是偶数位的数字").arg(shown);
        break;
    case Check::None:
        break;
    }
    return QString();
}

} // namespace

QString BarcodeEncoder::symbologyName(const QString& barType) {
    const Type* t = find(barType);
    return t ? QString::fromUtf8(t->shown) : QString();
}

bool BarcodeEncoder::isMatrix(const QString& barType) {
    const Type* t = find(barType);
    return t && t->matrix;
}

bool BarcodeEncoder::encode(const QString& barType, const QString& value, Symbol* symbol, QString* error) {
    *symbol = Symbol();
    const Type* t = find(barType);
    if (!t) {
        *error = QStringLiteral("不支持 %1 类型的条码")
                     .arg(barType.isEmpty() ? QStringLiteral("（空）") : barType);
        return false;
    }
    const QString shown = QString::fromUtf8(t->shown);
    if (value.isEmpty()) {
        *error = QStringLiteral("没有要编码的内容");
        return false;
    }
    // The limit counts UTF-16 units of the value, before the value is encoded as UTF-8.
    if (value.size() > MaxValueLength) {
        *error = QStringLiteral("内容过长（%1 个字符，%2 条码最多容纳几千个）").arg(value.size()).arg(shown);
        return false;
    }
    *error = checkValue(*t, value);
    if (!error->isEmpty())
        return false;

    int symbology = t->symbology;
    // Only types with two allowed lengths switch variants. Example: 13 EAN-13 digits go to
    // BARCODE_EANX_CHK, and 12 UPC-A digits go to BARCODE_UPCA_CHK.
    if (t->lengths.size() == 2 && value.size() == t->lengths.last())
        symbology = symbology == BARCODE_UPCA ? BARCODE_UPCA_CHK : BARCODE_EANX_CHK;

    // ZBarcode_Delete frees the symbol on every return path.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> z(ZBarcode_Create(), ZBarcode_Delete);
    if (!z) {
        *error = QStringLiteral("条码库无法分配内存");
        return false;
    }
    z->symbology = symbology;
    // No text is drawn in the vector output; the text is handed over separately in humanText.
    z->show_hrt = 0;
    z->input_mode = UNICODE_MODE;
    z->guard_descent = 0; // the guard bars of EAN and UPC end with the others: there is no text between them
    const QByteArray bytes = value.toUtf8();
    int rc = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                             int(bytes.size()));
    // Warnings below ZINT_ERROR still go on to rendering; errors skip it, and the check below
    // reports them.
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(z.get(), 0);
    if (rc >= ZINT_ERROR || !z->vector || z->width <= 0) {
        const QString why = QString::fromUtf8(z->errtxt).trimmed();
        *error = QStringLiteral("内容不能编为 %1 条码（%2）")
                     .arg(shown, why.isEmpty() ? QStringLiteral("条码库拒绝") : why);
        return false;
    }

    QRectF extent;
    for (const zint_vector_rect* r = z->vector->rectangles; r; r = r->next) {
        // Only rectangles of colour -1 with a positive size are taken as bars.
        if (r->colour != -1 || r->width <= 0 || r->height <= 0)
            continue;
        const QRectF bar(r->x, r->y, r->width, r->height);
        symbol->bars.append(bar);
        // The first bar starts the extent, and every later bar widens it.
        extent = extent.isNull() ? bar : extent.united(bar);
    }
    if (symbol->bars.isEmpty()) {
        *error = QStringLiteral("条码库没有给出 %1 条码的图形").arg(shown);
        return false;
    }
    // The bars are shifted so the top-left of their extent lies at (0, 0), matching size.
    for (QRectF& bar : symbol->bars)
        bar.translate(-extent.topLeft());
    symbol->size = extent.size();
    symbol->modules = z->width;
    symbol->matrix = t->matrix;
    if (!t->matrix) {
        // libzint's text carries the check digit of EAN and UPC; Code 39 shows its value between asterisks.
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(z->text));
        // Falls back to the value as given when libzint supplies no text.
        symbol->humanText = text.isEmpty() ? value : text;
    }
    error->clear();
    return true;
}

} // namespace reports::engine
