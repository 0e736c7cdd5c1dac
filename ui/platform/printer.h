#pragma once

#include <QString>

#include <stdexcept>

namespace vantrel::ui {

// No default printer, or the print system refused the job.
class PrinterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Prints the whole text as one job on the system's default printer; the page layout
// is ours. Throws PrinterError when there is no default printer or printing fails.
void printOnDefaultPrinter(const QString &text);

} // namespace vantrel::ui
