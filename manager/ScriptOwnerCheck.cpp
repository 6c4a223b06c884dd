/*
 * Decides whether a script path may be run as administrator. The path must be absolute and name a
 * regular file, not a link, owned by expectedOwner, with no group or other write bit, and
 * executable for the caller. Its parent folder must pass the same owner and write checks.
 */
#include "manager/ScriptOwnerCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace hlc::manager
{
namespace
{
bool ownedAndClosed (const struct stat& info, uid_t expectedOwner)
{
    return info.st_uid == expectedOwner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
} // namespace

bool isTrustedScript (const juce::String& scriptPath, uid_t expectedOwner)
{
    const std::string path = scriptPath.toStdString();

    // Refusing relative paths keeps the folder derived below absolute.
    if (path.empty() || path.front() != '/')
        return false;

    struct stat script {};

    if (::lstat (path.c_str(), &script) != 0 || ! S_ISREG (script.st_mode) || ! ownedAndClosed (script, expectedOwner))
        return false;

    if (::access (path.c_str(), X_OK) != 0)
        return false;

    const auto slash = path.find_last_of ('/');
    // For "/x.sh" the slash is at index 0, so the folder is "/".
    const std::string folderPath = slash == 0 ? std::string ("/") : path.substr (0, slash);
    struct stat folder {};

    return ::lstat (folderPath.c_str(), &folder) == 0 && S_ISDIR (folder.st_mode) && ownedAndClosed (folder, expectedOwner);
}

} // namespace hlc::manager
