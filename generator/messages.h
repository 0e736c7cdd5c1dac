#pragma once

// The Save's fixed Dutch messages; they stay Dutch in both interface languages.
namespace vantrel::messages {

inline constexpr const char *kSavedAs = "Bestand opgeslagen als:";
inline constexpr const char *kError = "Er is een fout opgetreden";

} // namespace vantrel::messages
