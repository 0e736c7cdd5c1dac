/*
 * Prints plain text as one job on the default printer. A printer must exist and be valid before
 * the document is built, and its state is checked once more after printing; each failure throws
 * PrinterError.
 */
#include "ui/platform/printer.h"

#include <QFont>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace vantrel::ui {

void printOnDefaultPrinter(const QString &text)
{
    const QPrinterInfo target = QPrinterInfo::defaultPrinter();
    if (target.isNull())
        throw PrinterError("no default printer");
    QPrinter printer(target, QPrinter::HighResolution);
    if (!printer.isValid())
        throw PrinterError("the default printer is not usable");
    printer.setDocName(QStringLiteral("Vantrel help"));

    // Plain text, wrapped to the page and split over as many pages as it needs.
    QTextDocument document;
    QFont font(QStringLiteral("Liberation Sans"));
    // Lets Qt pick another sans serif font where the named family is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(10);
    document.setDefaultFont(font);
    document.setPlainText(text);
    document.print(&printer);
    // print() returns no result, so the outcome is read from the printer's state.
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        throw PrinterError("the print system refused the job");
}

} // namespace vantrel::ui
