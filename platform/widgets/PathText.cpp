/*
 * pathText walks the bytes once, turning each valid UTF-8 sequence into one or two UTF-16 units
 * and each other byte into one surrogate; pathBytes undoes this unit by unit, and holdsRawBytes
 * tests for the same surrogate band.
 */
#include "platform/widgets/PathText.h"

#include "platform/files/Utf8.h"

namespace {

// Only bytes 0x80..0xFF can fail to decode, so the band in use is U+DC80..U+DCFF; e.g. a lone byte
// 0xE9 becomes U+DCE9.
constexpr char16_t kRawByteBase = 0xDC00; // raw byte b (0x80..0xFF) is U+DC00 + b

} // namespace

QString pathText(const std::string& bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t code = 0;
        const std::size_t length = utf8::sequenceAt(bytes, i, &code);
        // Zero length means no valid sequence starts at i, so just this one byte is kept and
        // decoding retries at the next byte.
        if (length == 0) {
            text.append(QChar(static_cast<char16_t>(kRawByteBase + static_cast<unsigned char>(bytes[i]))));
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(code)));
            text.append(QChar(QChar::lowSurrogate(code)));
        } else {
            text.append(QChar(static_cast<char16_t>(code)));
        }
        i += length;
    }
    return text;
}

std::string pathBytes(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // A surrogate pair is tested before the raw-byte band and re-encoded as one code point,
        // e.g. D83D DE00 gives the four bytes of U+1F600.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            utf8::append(bytes, QChar::surrogateToUcs4(u, text.at(i + 1).unicode()));
            ++i;
        } else if (u >= kRawByteBase + 0x80 && u <= kRawByteBase + 0xFF) {
            bytes += static_cast<char>(u - kRawByteBase);
        } else if (QChar::isSurrogate(u)) {
            bytes += '?'; // no byte stands behind any other lone surrogate
        } else {
            utf8::append(bytes, u);
        }
    }
    return bytes;
}

std::vector<std::string> pathBytes(const QStringList& texts)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts)
        out.push_back(pathBytes(text));
    return out;
}

bool holdsRawBytes(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= kRawByteBase + 0x80 && c.unicode() <= kRawByteBase + 0xFF)
            return true;
    return false;
}
