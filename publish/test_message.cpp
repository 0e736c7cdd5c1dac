/*
 * Tries out a served form the way a visitor would use it. sendTestMessage fetches the page,
 * readFormControls turns its HTML into a list of controls, testMessageForm turns that list into a
 * urlencoded body, and the body is posted back to the same address. The HTML is read in one
 * forward pass, tag by tag through readTag, without building a document tree. A single report is
 * filled in along the way, so its HTTP status is that of the latest request, and the cancel flag
 * is handed to both requests and polled in the wait between them.
 */
#include "publish/test_message.h"

#include "publish/check_texts.h"
#include "publish/flat_json.h"
#include "publish/http_client.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <map>
#include <optional>
#include <thread>
#include <utility>

namespace vantrel::publish {

namespace {

std::string lowered(std::string_view text)
{
    std::string out(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The entities the script writes into attributes and texts.
std::string decodeEntities(std::string_view text)
{
    constexpr std::array<std::pair<std::string_view, char>, 6> kEntities{{
        {"&amp;", '&'},
        {"&quot;", '"'},
        {"&lt;", '<'},
        {"&gt;", '>'},
        {"&#39;", '\''},
        {"&#x27;", '\''},
    }};
    std::string out;
    // One pass, and decoded output is never looked at again: "&amp;lt;" gives "&lt;", not "<". An
    // ampersand that starts none of the listed entities is copied as it stands.
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool decoded = false;
        if (text[i] == '&')
            for (const auto &[entity, c] : kEntities)
                if (text.substr(i, entity.size()) == entity) {
                    out += c;
                    // One less than the entity's length, because the loop's own ++i adds the last
                    // step.
                    i += entity.size() - 1;
                    decoded = true;
                    break;
                }
        if (!decoded)
            out += text[i];
    }
    return out;
}

struct Tag {
    std::string name; // lower case, "/div" for a closing tag
    std::map<std::string, std::string> attributes;
    std::size_t end = 0; // just past the '>'
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The tag that starts at html[at] == '<'.
Tag readTag(std::string_view html, std::size_t at)
{
    Tag tag;
    std::size_t i = at + 1;
    const auto nameEnd = [&](char c) { return isSpace(c) || c == '>' || c == '/' || c == '='; };
    std::size_t start = i;
    // The slash is stepped over before the scan for the name's end, which would otherwise stop on
    // it at once. As start still points at it, "</DIV>" is read as "/div".
    if (i < html.size() && html[i] == '/')
        ++i;
    while (i < html.size() && !nameEnd(html[i]))
        ++i;
    tag.name = lowered(html.substr(start, i - start));
    while (i < html.size() && html[i] != '>') {
        if (isSpace(html[i]) || html[i] == '/') {
            ++i;
            continue;
        }
        start = i;
        while (i < html.size() && !nameEnd(html[i]))
            ++i;
        std::string name = lowered(html.substr(start, i - start));
        std::string value;
        if (i < html.size() && html[i] == '=') {
            ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                const char quote = html[i++];
                start = i;
                // Only the matching quote ends the value, so a '>' or the other kind of quote
                // inside it does not end the tag.
                while (i < html.size() && html[i] != quote)
                    ++i;
                value = decodeEntities(html.substr(start, i - start));
                if (i < html.size())
                    ++i;
            } else {
                // Without quotes a slash belongs to the value, so that value=/cgi-bin/a is kept
                // whole; nameEnd would cut it.
                start = i;
                while (i < html.size() && !isSpace(html[i]) && html[i] != '>')
                    ++i;
                value = decodeEntities(html.substr(start, i - start));
            }
        }
        // For a named attribute, emplace keeps the first of two with the same name, as HTML itself
        // does.
        if (name.empty())
            ++i;
        else
            tag.attributes.emplace(std::move(name), std::move(value));
    }
    // A tag cut off by the end of the page ends at html.size(), where the caller's next find('<')
    // gives npos and stops its loop.
    tag.end = i < html.size() ? i + 1 : i;
    return tag;
}

// An absent attribute and an empty one both come back as "". Where the difference matters, as for
// "required" or an option's value, the callers count the map's entries instead.
std::string attribute(const Tag &tag, const char *name)
{
    const auto it = tag.attributes.find(name);
    return it == tag.attributes.end() ? std::string() : it->second;
}

std::string timeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    // The Windows function takes the result first and the time second, the reverse of gmtime_r.
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    // With a four-digit year the text takes 23 characters and its terminator, so it fits.
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text.data();
}

// Waits in short steps, so that a Cancel is seen at once; false when cancelled.
bool pause(std::chrono::milliseconds length, const std::atomic<bool> *cancel)
{
    // The steady clock keeps the length of the wait right when the system time is changed
    // meanwhile.
    const auto until = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < until) {
        if (cancel != nullptr && cancel->load())
            return false;
        // Sleeps 100 ms or whatever is left, if less: a wait of 250 ms goes in steps of about 100,
        // 100 and 50. If the deadline passes just before the subtraction, the negative length
        // returns at once.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(100), until - std::chrono::steady_clock::now()));
    }
    // Looks once more, for a cancel that came during the last step or when the length is zero and
    // the loop never ran.
    return cancel == nullptr || !cancel->load();
}

// Takes the report by value, so each exit of sendTestMessage returns a copy with whatever was
// noted up to then, plus its summary.
TestMessageReport reported(TestMessageReport report, std::string summary)
{
    report.summary = std::move(summary);
    return report;
}

} // namespace

std::vector<FormControl> readFormControls(std::string_view html)
{
    std::vector<FormControl> controls;
    bool inForm = false;
    // Depth of the <div>s inside the hidden part, 0 outside it.
    int trapDepth = 0;
    // The select still waiting for its first option. It points into the vector, which a push_back
    // may move, so it is set anew straight after each push.
    FormControl *choice = nullptr;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at)) {
        const Tag tag = readTag(html, at);
        at = tag.end;
        if (tag.name == "form") {
            inForm = true;
            continue;
        }
        if (!inForm)
            continue;
        if (tag.name == "/form")
            break;
        // Once inside the hidden part, nested divs count as well, so the first closing tag does
        // not end it: a hidden div with one div in it goes 1, 2, 1, 0.
        if (tag.name == "div") {
            if (trapDepth > 0 || attribute(tag, "aria-hidden") == "true")
                ++trapDepth;
        } else if (tag.name == "/div") {
            if (trapDepth > 0)
                --trapDepth;
        } else if (tag.name == "input" || tag.name == "textarea" || tag.name == "select") {
            FormControl control;
            control.name = attribute(tag, "name");
            control.kind = tag.name == "input" ? lowered(attribute(tag, "type")) : tag.name;
            // An input without a type is a text field in HTML.
            if (control.kind.empty())
                control.kind = "text";
            control.value = tag.name == "input" ? attribute(tag, "value") : std::string();
            control.required = tag.attributes.count("required") != 0;
            control.trap = trapDepth > 0;
            // Controls without a name are not sent by a browser, and buttons carry nothing the
            // visitor enters.
            if (control.name.empty() || control.kind == "submit" || control.kind == "button")
                continue;
            controls.push_back(std::move(control));
            choice = tag.name == "select" ? &controls.back() : nullptr;
        } else if (tag.name == "option" && choice != nullptr) {
            // An option without a value attribute submits its text, read here up to the next tag.
            // An option with an empty value attribute keeps the empty value.
            if (tag.attributes.count("value") != 0) {
                choice->value = attribute(tag, "value");
            } else {
                const std::size_t close = html.find('<', at);
                choice->value = decodeEntities(html.substr(at, close == std::string_view::npos ? 0 : close - at));
            }
            // Cleared after one option, so later ones cannot replace the first.
            choice = nullptr;
        }
    }
    return controls;
}

std::string testMessageForm(const std::vector<FormControl> &controls, const std::string &senderAddress,
                            const std::string &scriptUrl, const std::string &marker, Language language)
{
    std::string form;
    const auto add = [&form](const std::string &name, const std::string &value) {
        if (!form.empty())
            form += '&';
        form += formEscape(name);
        form += '=';
        form += formEscape(value);
    };
    // The order of the tests matters. The trap comes first, so that a trap field named "email" or
    // marked required still goes out empty. Optional fields that fit none of the cases are left
    // out of the body.
    for (const FormControl &control : controls) {
        if (control.trap)
            add(control.name, "");
        else if (control.kind == "hidden" || control.kind == "select")
            add(control.name, control.value);
        else if (control.kind == "email" || control.name == "email")
            add(control.name, senderAddress);
        else if (control.kind == "textarea")
            add(control.name, checkText(CheckText::TestBody, language, {scriptUrl, marker}));
        else if (control.name == "name")
            add(control.name, checkText(CheckText::TestName, language));
        else if (control.required)
            add(control.name, "test");
    }
    return form;
}

TestMessageReport sendTestMessage(const std::string &scriptUrl, const std::string &senderAddress, Language language,
                                  const std::atomic<bool> *cancel, std::chrono::milliseconds humanPause)
{
    TestMessageReport report;
    report.marker = "Vantrel " + timeStamp();
    HttpRequest formRequest;
    formRequest.url = scriptUrl;
    formRequest.cancel = cancel;
    // Each request's answer noted in the report; the summary when it has none.
    const auto fetch = [&](const HttpRequest &request, HttpAnswer &answer) -> std::optional<std::string> {
        answer = httpFetch(request);
        report.httpStatus = answer.status;
        report.cancelled = answer.cancelled;
        // Tested before answered, so that a request the user stopped is reported as cancelled and
        // not as an unreachable address.
        if (answer.cancelled)
            return checkText(CheckText::Cancelled, language);
        if (!answer.answered)
            return checkText(CheckText::Unreachable, language, {scriptUrl, answer.error});
        return std::nullopt;
    };
    HttpAnswer served;
    if (auto failed = fetch(formRequest, served))
        return reported(report, std::move(*failed));
    const std::vector<FormControl> controls = readFormControls(served.body);
    // The hidden form_lang field tells the script's form from any other page that happens to hold
    // a form; nothing is posted without it.
    const bool scriptsForm = std::any_of(controls.begin(), controls.end(), [](const FormControl &control) {
        return control.kind == "hidden" && control.name == "form_lang";
    });
    if (served.status != 200 || !scriptsForm)
        return reported(report, checkText(CheckText::FormNotFound, language, {scriptUrl}));

    if (!pause(humanPause, cancel)) {
        report.cancelled = true;
        return reported(report, checkText(CheckText::Cancelled, language));
    }
    HttpRequest post;
    post.url = scriptUrl;
    post.accept = "application/json";
    post.formBody = testMessageForm(controls, senderAddress, scriptUrl, report.marker, language);
    post.cancel = cancel;
    HttpAnswer answer;
    if (auto failed = fetch(post, answer))
        return reported(report, std::move(*failed));
    // A body of another media type is not parsed at all and ends up as "no answer" below, like
    // JSON that cannot be read.
    const auto json = answer.mediaType == "application/json" ? readFlatJsonObject(answer.body) : std::nullopt;
    // Dereferences json, so it may be called only once json is known to hold an object; the ||
    // below sees to that by testing !json first.
    const auto member = [&json](const char *name) {
        const auto it = json->find(name);
        return it == json->end() ? JsonValue() : it->second;
    };
    const std::string status = std::to_string(answer.status);
    if (!json || member("ok").kind != JsonValue::Kind::Boolean)
        return reported(report, checkText(CheckText::TestNoAnswer, language, {status}));
    const std::string message = member("message").text;
    // Both must agree: "ok" set to true with status 500 still counts as refused, since 500 / 100
    // is 5.
    if (!member("ok").flag || answer.status / 100 != 2)
        return reported(report, checkText(CheckText::TestRefused, language, {status, message}));
    // Set before the reference is looked at: a message accepted without a number still counts as
    // sent and merely gets another summary.
    report.sent = true;
    report.reference = member("reference").text;
    if (report.reference.empty())
        return reported(report, checkText(CheckText::TestSentNoReference, language, {message}));
    return reported(report, checkText(CheckText::TestSent, language, {report.reference, message}));
}

} // namespace vantrel::publish
