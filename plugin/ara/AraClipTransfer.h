#pragma once

namespace hlc
{

// Copies one ARA clip to a WAV file. Unfinished: nothing creates one yet.
class AraClipTransfer
{
};

} // namespace hlc
