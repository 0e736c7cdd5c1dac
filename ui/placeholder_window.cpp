/*
 * Builds a one-field window whose constructor loads the templates, and whose button saves a script
 * from them, the designed values and the typed title.
 */
#include "placeholder_window.h"

#include "messages.h"
#include "script_writer.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

PlaceholderWindow::PlaceholderWindow(QString programFolder, QWidget *parent)
    : QWidget(parent), folder_(std::move(programFolder))
{
    // Each control gets this window as its parent, which deletes it.
    auto *title = new QLineEdit(this);
    title->setObjectName("Text9");
    auto *save = new QPushButton("Opslaan", this);
    save->setObjectName("Command2");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(save);
    if (!vantrel::LoadTemplates(templates_, folder_.toStdString()).ok)
        QMessageBox::information(this, QString(), vantrel::messages::kTemplatesNotFound);
    // Values are built afresh on each click, so nothing carries over between saves. Each template
    // text fills both the default and the edited member.
    connect(save, &QPushButton::clicked, this, [this, title] {
        auto values = vantrel::FormValues::designed();
        values.defaultHeader = values.editedHeader = templates_.defaultHeader.Text();
        values.defaultFooter = values.editedFooter = templates_.defaultFooter.Text();
        values.title = title->text().toStdString();
        const auto outcome = vantrel::Save(templates_, values, folder_.toStdString());
        QMessageBox::information(this, QString(), QString::fromStdString(outcome.message()));
    });
}
