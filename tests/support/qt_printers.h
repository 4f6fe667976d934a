#pragma once
// How failing comparisons show Qt's values (see printers.h): texts as quoted UTF-8, sizes as numbers.
// gtest finds these through the values' namespace, which is the global one. Every window test
// includes this header through window_fixture.h.

#include <iosfwd>

#include <QSize>
#include <QString>

void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QSize& size, std::ostream* os);
