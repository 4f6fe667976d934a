#pragma once
// The current user's home folder (home_folder_<platform>.cpp).

#include <filesystem>

namespace sc {

// As the platform reports it: HOME on POSIX systems (else the user database), USERPROFILE on
// Windows (else HOMEDRIVE + HOMEPATH); the working folder as a last resort.
std::filesystem::path home_folder();

}  // namespace sc
