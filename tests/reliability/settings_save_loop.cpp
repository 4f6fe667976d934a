// Saves the two settings of settings_pair.h in turn to the given file until it is killed.
// Started and killed at random moments by interrupt_test.

#include <cstdio>

#include "settings_pair.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CONFIG_FILE\n", argv[0]);
        return 2;
    }
    const sc::Settings pair[2] = {reliability::settings_second(), reliability::settings_first()};
    for (unsigned long i = 0;; ++i) {
        if (const sc::Status written = sc::write_settings_file(argv[1], pair[i % 2]); !written) {
            std::fprintf(stderr, "%s\n", written.error().c_str());
            return 1;
        }
    }
}
