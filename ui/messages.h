#pragma once

// The windows' fixed Dutch messages; they stay Dutch in both interface languages.
namespace vantrel::ui::messages {

inline constexpr const char *kTemplatesNotFound = "Hoofdbestand niet gevonden!";
inline constexpr const char *kHelpNotFound = "Help database niet gevonden";
inline constexpr const char *kPrinterNotFound = "Printer niet gevonden";
inline constexpr const char *kSaveBeforePublish = "Sla het script eerst op.";

} // namespace vantrel::ui::messages
