#pragma once
// Permission bits bind nothing for the superuser, and the tests run as root in CI. A test of what a
// read-only file or an unwritable folder does runs its piece through run_unprivileged: in a child
// process as the user "nobody" when this process is root, in this process otherwise. POSIX only.

#include <functional>
#include <string>

namespace sc::testing {

// Whether run_unprivileged can run a piece where permissions bind: not root, or root with a "nobody"
// user to become.
bool can_run_unprivileged();

// Runs `piece` and gives back its text. In a child process assertions reach no one, so the piece
// reports through its text, which the test then compares. The folders the piece works in must be
// open to every user (chmod 0777 on the temporary folder). Throws std::runtime_error when the child
// cannot be started, ends abnormally, the piece throws, or takes longer than a minute.
std::string run_unprivileged(const std::function<std::string()>& piece);

}  // namespace sc::testing
