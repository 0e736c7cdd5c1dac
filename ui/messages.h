#pragma once

#include "generator/language.h"
#include "generator/messages.h"
#include "ui/platform/message_box.h"

#include <QString>
#include <QWidget>

// The windows' messages: the one table's texts, in the language the author chose.
namespace vantrel::ui::messages {

using vantrel::messages::Id;

inline QString textOf(Id id, Language language) { return QString::fromUtf8(vantrel::messages::text(id, language)); }

inline void show(QWidget *parent, Id id, Language language) { showMessage(parent, textOf(id, language)); }

} // namespace vantrel::ui::messages
