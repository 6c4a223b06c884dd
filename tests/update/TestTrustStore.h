#pragma once

#include <juce_core/juce_core.h>

namespace hlc::test
{

// Makes every HTTPS transfer that this test process starts from now on trust only the certificate
// authority in `pemFile` (an empty File restores the system's store). Verification itself stays as the
// code under test sets it: the test authority replaces the trust anchors, nothing else.
void trustOnlyCertificateAuthority (const juce::File& pemFile);

} // namespace hlc::test
