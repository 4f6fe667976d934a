/*
 * Answers the window's message boxes and file pickers without showing anything, so a test runs
 * without a user. Each override first appends a DialogCall to calls, then returns at once. Pickers
 * take their answers from the picks queue, while yes/no questions read a bool that holds until the
 * test changes it. Nothing is locked, so dialogs and the test's reads belong on one thread.
 */
#pragma once
// Records every dialog the window opens and answers from a script.

#include <QUrl>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"

namespace sc::testing {

// The overrides fill the first five members by position, so their order must stay as it is; the
// later ones are set by name.
struct DialogCall {
    // "open_file", "save_file", "choose_folder", "warning", "information", "error", "ask_yes_no", "open_folder"
    std::string kind;
    QString title;
    QString text;
    QStringList filters;
    std::optional<DefaultAnswer> default_answer = std::nullopt;  // ask_yes_no only
    QString start_folder = {};                                   // the pickers only
    bool offers_folder = false;  // an information or warning box with a "フォルダーを開く" button
    QUrl folder = {};            // open_folder only
};

class FakeDialogs : public UiDialogs {
public:
    std::vector<DialogCall> calls;
    std::deque<std::optional<QString>> picks;  // answers of the pickers in order; empty = cancelled
    bool answer_yes = true;
    bool choose_open_folder = false;  // the answer of a box that offers to open the output folder
    bool folder_opens = true;         // what open_folder reports

    std::optional<QString> open_file(QWidget*, const QString& title, const QString& start_folder,
                                     const QStringList& filters) override {
        DialogCall call{"open_file", title, {}, filters};
        call.start_folder = start_folder;
        calls.push_back(call);
        return next_pick();
    }
    std::optional<QString> save_file(QWidget*, const QString& title, const QString& start_file,
                                     const QStringList& filters) override {
        DialogCall call{"save_file", title, {}, filters};
        // Here start_folder holds the start_file argument, unlike in the other two pickers.
        call.start_folder = start_file;
        calls.push_back(call);
        return next_pick();
    }
    std::optional<QString> choose_folder(QWidget*, const QString& title, const QString& start_folder) override {
        DialogCall call{"choose_folder", title, {}, {}};
        call.start_folder = start_folder;
        calls.push_back(call);
        return next_pick();
    }
    void warning(QWidget*, const QString& title, const QString& text) override {
        calls.push_back({"warning", title, text, {}});
    }
    void information(QWidget*, const QString& title, const QString& text) override {
        calls.push_back({"information", title, text, {}});
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        calls.push_back({"error", title, text, {}});
    }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text, DefaultAnswer default_answer) override {
        // The default is only recorded: with DefaultAnswer::No and answer_yes true, the result is
        // still true.
        calls.push_back({"ask_yes_no", title, text, {}, default_answer});
        return answer_yes;
    }
    bool offer_folder(QWidget*, BoxKind kind, const QString& title, const QString& text) override {
        // Shares its kind with the plain boxes, so of_kind("warning") returns both sorts and
        // offers_folder tells them apart.
        DialogCall call{kind == BoxKind::Information ? "information" : "warning", title, text, {}};
        call.offers_folder = true;
        calls.push_back(call);
        return choose_open_folder;
    }
    bool open_folder(const QUrl& folder) override {
        DialogCall call{"open_folder", {}, {}, {}};
        call.folder = folder;
        calls.push_back(call);
        return folder_opens;
    }

    // Returns copies in call order, which later dialogs don't change; a misspelt kind gives an
    // empty list.
    std::vector<DialogCall> of_kind(const std::string& kind) const {
        std::vector<DialogCall> found;
        for (const DialogCall& call : calls)
            if (call.kind == kind) found.push_back(call);
        return found;
    }

private:
    // All three pickers draw on one queue: with picks {A, nullopt}, the first gets A, the second
    // is cancelled, and so is a third, since the queue has run out.
    std::optional<QString> next_pick() {
        if (picks.empty()) return std::nullopt;
        // Copied before pop_front, which destroys the element front() refers to.
        std::optional<QString> pick = picks.front();
        picks.pop_front();
        return pick;
    }
};

}  // namespace sc::testing
