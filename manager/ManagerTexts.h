/*
 * Holds every string the manager shows as inline constants, built once at start-up from UTF-8
 * literals. Being inline, each has a single instance across all files that include this header.
 * utf8 turns a char8_t literal into a juce::String by decoding its bytes as UTF-8. Several texts
 * serve twice: ManagerView and ManagerAlert use each button's text as its component ID and look
 * buttons up by it. Changing such a text therefore changes how its button is found.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace hlc::manager
{

// Every text the manager shows. It speaks German only; the texts are UTF-8 (en dashes, umlauts, "…").
namespace texts
{
// reinterpret_cast only changes the pointer type; fromUTF8 decodes the bytes.
inline juce::String utf8 (const char8_t* text) { return juce::String::fromUTF8 (reinterpret_cast<const char*> (text)); }

inline const juce::String appTitle = utf8 (u8"Halcyra Manager");
inline const juce::String versionPrefix = utf8 (u8"Version ");
// Takes the place of the version after the prefix when the program reports no version.
inline const juce::String noVersion = utf8 (u8"–");
inline const juce::String pluginNotice = utf8 (u8"Halcyra ist ein Audio-Plugin. Öffne es innerhalb deiner DAW, etwa Logic Pro, "
                                               u8"FL Studio oder REAPER – nicht als eigenständiges Musikprogramm.");
inline const juce::String statusHeading = utf8 (u8"Installationsstatus");
// testItem shows installed when a path exists but gives no readable version, and notFound when the
// path does not exist.
inline const juce::String installed = utf8 (u8"Installiert");
inline const juce::String notFound = utf8 (u8"Nicht gefunden");
inline const juce::String openVst3Folder = utf8 (u8"VST3-Ordner öffnen");
inline const juce::String openAuFolder = utf8 (u8"AU-Ordner öffnen");
inline const juce::String refresh = utf8 (u8"Aktualisieren");

inline const juce::String explanation = utf8 (u8"Bei der Deinstallation werden alle vier Plugins, die KI-Engine und dieser Manager entfernt. "
                                              u8"Deine Projekte und persönlichen Einstellungen bleiben erhalten. "
                                              u8"Unveränderte FL-Studio-Einträge werden bereinigt; individuelle Favoriten bleiben erhalten.");
inline const juce::String uninstallButton = utf8 (u8"Halcyra deinstallieren");
// Shown beside the spinner while an uninstall run is in progress.
inline const juce::String waitingForAdmin = utf8 (u8"Administratorfreigabe …");
inline const juce::String uninstallDone = utf8 (u8"Deinstallation abgeschlossen.");
inline const juce::String close = utf8 (u8"Schließen");

// For the confirmation alert: cancel is its choice 0 and confirmUninstall its choice 1, the one
// that starts the run.
inline const juce::String confirmTitle = utf8 (u8"Halcyra deinstallieren?");
inline const juce::String confirmMessage = utf8 (u8"Bitte alle DAWs vorher schließen. Plugins, Engine und Manager werden gelöscht. "
                                                 u8"Projekte und persönliche Daten bleiben erhalten.");
inline const juce::String cancel = utf8 (u8"Abbrechen");
inline const juce::String confirmUninstall = utf8 (u8"Deinstallieren");
// The failure alert shows the run's message under this title. Its only choice is ok, which has the
// cancel role, so Escape and Return close it.
inline const juce::String failureTitle = utf8 (u8"Deinstallation fehlgeschlagen");
inline const juce::String ok = utf8 (u8"OK");

inline const juce::String scriptMissing = utf8 (u8"Das Deinstallationsskript fehlt. Bitte den Installer erneut ausführen.");

// Three notices, one for each outcome of cleaning the other program's entries.
inline const juce::String noticeDeferred = utf8 (u8"FL-Studio-Einträge konnten nicht automatisch bereinigt werden. Bitte entferne sie "
                                                 u8"im FL-Studio-Browser beziehungsweise Plugin Manager.");
inline const juce::String noticeSkipped = utf8 (u8"Keine aktive FL-Studio-Benutzersitzung erkannt. Eventuelle Einträge in der "
                                                u8"FL-Studio-Datenbank bleiben erhalten.");
inline const juce::String noticeCleaned = utf8 (u8"Die FL-Studio-Scan-Einträge und unveränderten Favoriten wurden bereinigt. "
                                                u8"Individuelle Presets bleiben erhalten.");
} // namespace texts

} // namespace hlc::manager
