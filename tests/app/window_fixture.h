#pragma once
// A window on the offscreen platform with its settings file and home folder in a fresh temporary
// folder, and helpers to drive and observe it.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "fake_dialogs.h"
#include "support/files.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"

namespace sc::testing {

// Runs the event loop until `done` holds. The limit is only a safety net against a hang.
inline bool process_events_until(const std::function<bool()>& done, int limit_ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// A widget of the window found by its object name, as a user's tools find it; fails the test when
// there is none.
template <class T>
T* find_widget(const QWidget& window, const char* name) {
    T* widget = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << "no widget named " << name;
    return widget;
}

inline void drain_events() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Redirects a standard stream into a string for the capture's lifetime.
class StreamCapture {
public:
    explicit StreamCapture(std::ostream& stream) : stream_(stream), old_(stream.rdbuf(buffer_.rdbuf())) {}
    ~StreamCapture() { stream_.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }

private:
    std::ostream& stream_;
    std::ostringstream buffer_;
    std::streambuf* old_;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = temp_.path();
        home = folder / "home";
        config_file = folder / "config.json";
        preview_state_file = folder / "user" / "preview_state.ini";
    }

    AppConstants constants() const {
        AppConstants c{config_file, build_defaults(home)};
        c.PREVIEW_STATE_FILE = preview_state_file;
        return c;
    }

    TargetColorSquareCounterGUI& open_window(BatchRun batch_run = run_batch) {
        window = std::make_unique<TargetColorSquareCounterGUI>(constants(), dialogs, std::move(batch_run));
        window->show();
        drain_events();
        return *window;
    }

    std::filesystem::path folder;
    std::filesystem::path home;
    std::filesystem::path config_file;
    // The preview's own state, in a per-user folder of its own, apart from the settings file.
    std::filesystem::path preview_state_file;
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::unique_ptr<TargetColorSquareCounterGUI> window;

private:
    TempFolder temp_{"window"};
};

}  // namespace sc::testing
