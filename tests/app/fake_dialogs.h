#pragma once
// Records every dialog the window opens and answers from a script.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"

namespace sc::testing {

struct DialogCall {
    std::string kind;  // "open_file", "choose_folder", "warning", "information", "error", "ask_yes_no"
    QString title;
    QString text;
    QStringList filters;
    std::optional<DefaultAnswer> default_answer = std::nullopt;  // ask_yes_no only
};

class FakeDialogs : public UiDialogs {
public:
    std::vector<DialogCall> calls;
    std::deque<std::optional<QString>> picks;  // answers of the pickers in order; empty = cancelled
    bool answer_yes = true;

    std::optional<QString> open_file(QWidget*, const QString& title, const QStringList& filters) override {
        calls.push_back({"open_file", title, {}, filters});
        return next_pick();
    }
    std::optional<QString> choose_folder(QWidget*, const QString& title) override {
        calls.push_back({"choose_folder", title, {}, {}});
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
        calls.push_back({"ask_yes_no", title, text, {}, default_answer});
        return answer_yes;
    }

    std::vector<DialogCall> of_kind(const std::string& kind) const {
        std::vector<DialogCall> found;
        for (const DialogCall& call : calls)
            if (call.kind == kind) found.push_back(call);
        return found;
    }

private:
    std::optional<QString> next_pick() {
        if (picks.empty()) return std::nullopt;
        std::optional<QString> pick = picks.front();
        picks.pop_front();
        return pick;
    }
};

}  // namespace sc::testing
