// Writes a script through the program's own Save, for the Perl and end-to-end tests.
//   gen_script FOLDER [key=value ...]
// FOLDER holds header.txt, footer.txt and mailer.cgi; the script goes there as <title>.cgi.
// Keys: recipient variable subject thanks perl version mailprog homepage title reply
//       replysubject replymessage required show header footer (flags take 0 or 1).
#include "generator/script_writer.h"

#include <cstdio>
#include <map>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_script FOLDER [key=value ...]\n");
        return 2;
    }
    const std::string folder = argv[1];
    vantrel::TemplateSet set;
    if (!vantrel::loadTemplates(set, folder).ok) {
        std::fprintf(stderr, "the templates in %s did not load\n", folder.c_str());
        return 1;
    }
    auto v = vantrel::valuesAfterLoad(set);

    const std::map<std::string, std::string vantrel::FormValues::*> texts = {
        {"recipient", &vantrel::FormValues::recipient},
        {"subject", &vantrel::FormValues::subject},
        {"thanks", &vantrel::FormValues::thanks},
        {"perl", &vantrel::FormValues::perlLine},
        {"version", &vantrel::FormValues::version},
        {"mailprog", &vantrel::FormValues::mailProgram},
        {"homepage", &vantrel::FormValues::homepage},
        {"title", &vantrel::FormValues::title},
        {"replysubject", &vantrel::FormValues::replySubject},
        {"replymessage", &vantrel::FormValues::replyMessage},
        {"required", &vantrel::FormValues::requiredFields},
        {"header", &vantrel::FormValues::editedHeader},
        {"footer", &vantrel::FormValues::editedFooter}};
    const std::map<std::string, bool vantrel::FormValues::*> flags = {
        {"variable", &vantrel::FormValues::variableRecipient},
        {"reply", &vantrel::FormValues::reply},
        {"show", &vantrel::FormValues::showValues}};

    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        const std::string key = arg.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
        if (auto t = texts.find(key); t != texts.end())
            v.*(t->second) = value;
        else if (auto fl = flags.find(key); fl != flags.end())
            v.*(fl->second) = value == "1";
        else {
            std::fprintf(stderr, "unknown key: %s\n", key.c_str());
            return 2;
        }
    }
    const auto outcome = vantrel::saveScript(set, v, folder);
    if (!outcome.ok) {
        std::fprintf(stderr, "%s (%s)\n", outcome.message().c_str(), outcome.detail.c_str());
        return 1;
    }
    std::printf("%s\n", outcome.path.c_str());
    return 0;
}
