#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const QString& text, std::ostream* os) { *os << ::testing::PrintToString(text.toStdString()); }

void PrintTo(const QSize& size, std::ostream* os) { *os << "QSize(" << size.width() << ", " << size.height() << ")"; }
