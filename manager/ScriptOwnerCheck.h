#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace hlc::manager
{

/*  Whether a script may be run with administrator rights.

    Whoever can change the script, or swap it for another in its folder, would have their own commands run
    as administrator. So the script must be an executable regular file (not a link) owned by the expected
    owner (root on a real system) and writable by no one else, in a folder owned by that owner that no one
    else can write either. Anything else is treated as if the script were missing.
*/
bool isTrustedScript (const juce::String& scriptPath, uid_t expectedOwner);

} // namespace hlc::manager
