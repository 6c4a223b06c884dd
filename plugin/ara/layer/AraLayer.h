#pragma once

// Our stand-in for the ARA plug-in framework: the document model, the host's interfaces, the document
// controller with its edit cycles, the instance roles, the processor-side extension and the factory. The
// rest of the program includes only this folder's headers, so that a build with the ARA SDK can put the
// framework's classes in its place.
#include "plugin/ara/layer/AraHostInterface.h"
#include "plugin/ara/layer/AudioModification.h"
#include "plugin/ara/layer/AudioProcessorARAExtension.h"
#include "plugin/ara/layer/AudioSource.h"
#include "plugin/ara/layer/AudioSourceReader.h"
#include "plugin/ara/layer/Document.h"
#include "plugin/ara/layer/DocumentController.h"
#include "plugin/ara/layer/DocumentControllerBase.h"
#include "plugin/ara/layer/EditorRenderer.h"
#include "plugin/ara/layer/EditorView.h"
#include "plugin/ara/layer/FactoryConfig.h"
#include "plugin/ara/layer/PlaybackRegion.h"
#include "plugin/ara/layer/PlaybackRenderer.h"
#include "plugin/ara/layer/PlugInEntry.h"
#include "plugin/ara/layer/ViewSelection.h"
