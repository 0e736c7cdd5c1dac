#pragma once

#include "generator/language.h"

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::publish {

// One control of the served form, as the test message fills it in.
struct FormControl {
    std::string name;
    // The input's type ("text", "email", "hidden", ...), or "textarea" or "select".
    std::string kind;
    // The value it carries: a hidden field's, a choice's first option.
    std::string value;
    bool required = false;
    // Inside the part hidden from people: the trap field that robots fill in.
    bool trap = false;
};

// The controls of the first form in the page, in order.
std::vector<FormControl> readFormControls(std::string_view html);

// The urlencoded post of a test message through these controls: the hidden fields and the
// trap as served, the sender's address, a message saying it is a test with the marker given,
// every other required field filled in.
std::string testMessageForm(const std::vector<FormControl> &controls, const std::string &senderAddress,
                            const std::string &scriptUrl, const std::string &marker, Language language);

struct TestMessageReport {
    bool sent = false;
    bool cancelled = false;
    long httpStatus = 0;
    // The number the script gave the message, when it gave one.
    std::string reference;
    // The text in the message by which the author (or a test) finds it in the mailbox.
    std::string marker;
    std::string summary;
};

// Fetches the served form, waits as long as a person needs to fill it in, and posts a test
// message through it; the answer read as the script's JSON.
TestMessageReport sendTestMessage(const std::string &scriptUrl, const std::string &senderAddress, Language language,
                                  const std::atomic<bool> *cancel = nullptr,
                                  std::chrono::milliseconds humanPause = std::chrono::seconds(4));

} // namespace vantrel::publish
