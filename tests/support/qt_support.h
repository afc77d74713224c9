#pragma once

#include <QCoreApplication>
#include <QTest>

namespace testsupport {

// The one application of a test program, made on first use; an application the test made
// itself is returned as it is.
QCoreApplication& application();

// Runs the event loop until `done` holds or about `ms` pass; says whether it holds.
template <class F> bool waitFor(F done, int ms = 10000) {
    application();
    for (int i = 0; i < ms / 10 && !done(); ++i) QTest::qWait(10);
    return done();
}

} // namespace testsupport
