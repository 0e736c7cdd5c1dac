#pragma once

#include "generator/language.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace vantrel::publish {

// Every text that Verify and the test message show the author, Dutch and English, in one
// table (check_texts.cpp). %1, %2, ... stand for what the caller fills in.
enum class CheckText {
    ScriptAnswers,
    MailProgram,
    PrivateFolder,
    Replies,
    Yes,
    No,
    MailProgramFix,
    FolderMissing,
    FolderNotAFolder,
    FolderLink,
    FolderOtherOwner,
    FolderMode,
    FolderNotWritable,
    FolderNoKey,
    FolderUnsafeFile,
    FolderOther,
    FolderSetting,
    RepliesFix,
    AllWell,
    NotAllWell,
    ServerError,
    NotFound,
    Forbidden,
    OtherStatus,
    NotTheScript,
    OlderScript,
    Unreachable,
    Cancelled,
    FormNotFound,
    TestName,
    TestBody,
    TestSent,
    TestSentNoReference,
    TestRefused,
    TestNoAnswer,
};

// The text in the author's language with %1, %2, ... replaced by the values in order.
std::string checkText(CheckText which, Language language, std::initializer_list<std::string_view> values = {});

} // namespace vantrel::publish
