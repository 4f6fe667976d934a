#include "support/qt_printers.h"

#include <cstdio>
#include <ostream>
#include <string>

void PrintTo(const QString& text, std::ostream* os) {
    // Quoted UTF-8, so that Japanese texts read as themselves; quotes, backslashes and control
    // characters escaped, so that a line break shows as \n.
    *os << '"';
    for (const char c : text.toStdString()) {
        switch (c) {
            case '"': *os << "\\\""; break;
            case '\\': *os << "\\\\"; break;
            case '\n': *os << "\\n"; break;
            case '\r': *os << "\\r"; break;
            case '\t': *os << "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    *os << hex;
                } else {
                    *os << c;
                }
        }
    }
    *os << '"';
}

void PrintTo(const QSize& size, std::ostream* os) { *os << "QSize(" << size.width() << ", " << size.height() << ")"; }
