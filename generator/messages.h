#pragma once

// The program's fixed Dutch messages; they stay Dutch in both interface languages.
namespace vantrel::messages {

inline constexpr const char *kTemplatesNotFound = "Hoofdbestand niet gevonden!";
inline constexpr const char *kHelpNotFound = "Help database niet gevonden";
inline constexpr const char *kPrinterNotFound = "Printer niet gevonden";
inline constexpr const char *kSavedAs = "Bestand opgeslagen als:";
inline constexpr const char *kError = "Er is een fout opgetreden";

} // namespace vantrel::messages
