# The oldest Perl the script's syntax and modules need is no newer than the one its opening
# comment names. Perl::MinimumVersion and Module::CoreList find it, in a saved script and in
# each file of VANTREL_MAILER_PARTS (paths between blanks) when set; the code kept after __DATA__ for
# on-demand compilation counts too.
use strict;
use warnings;
use Test::More;
use PPI;
use Module::CoreList;
use Perl::MinimumVersion;
use MailerTest;

# Syntax of later Perls that Perl::MinimumVersion does not know: version => what, finder.
my @later_syntax = (
    [version->parse('v5.20'), 'a subroutine signature', sub {
        $_[1]->isa('PPI::Token::Prototype') && $_[1]->content =~ /[\$\@%]\w/ }],
    [version->parse('v5.20'), 'a key/value slice', sub {
        $_[1]->isa('PPI::Token::Symbol') && $_[1]->content =~ /\A%/
            && ($_[1]->next_sibling || '') =~ /\A[\{\[]/ }],
    [version->parse('v5.24'), 'a postfix dereference', sub {
        $_[1]->isa('PPI::Token::Cast') && ($_[1]->sprevious_sibling || '') eq '->' }],
    [version->parse('v5.26'), 'an indented here-document', sub {
        $_[1]->isa('PPI::Token::HereDoc') && $_[1]->content =~ /\A<<~/ }],
);

# The newest Perl a piece of source needs, and what needs it.
sub needs {
    my ($source) = @_;
    my $pmv = Perl::MinimumVersion->new(\$source) or return (undef, 'not parsed: ' . PPI::Document->errstr);
    my ($version, $why) = (version->parse('v5.004'), 'nothing newer than 5.004');
    for my $reason (grep { $_ } $pmv->minimum_explicit_reason, $pmv->minimum_syntax_reason) {
        next unless $reason->version > $version;
        $version = $reason->version;
        $why = $reason->rule . ($reason->element ? ' at line ' . $reason->element->line_number
                                                   . ': ' . $reason->element->content : '');
    }
    # A stock Perl carries every module the script loads, from the release that brought it.
    for my $include (@{ $pmv->Document->find('PPI::Statement::Include') || [] }) {
        my $module = $include->module;
        next unless $module =~ /\A[A-Z]/;
        my $first = Module::CoreList->first_release($module);
        return (undef, "$module, at line " . $include->line_number . ', comes with no Perl') unless $first;
        ($version, $why) = (version->parse($first), "$module, first in the Perl of that version")
            if version->parse($first) > $version;
    }
    for my $rule (@later_syntax) {
        my ($at_least, $what, $finder) = @$rule;
        next unless $at_least > $version;
        my $found = $pmv->Document->find_first($finder) or next;
        ($version, $why) = ($at_least, "$what at line " . $found->line_number . ': ' . $found->content);
    }
    return ($version, $why);
}

# A file and the on-demand code after its __DATA__, each as a piece of source.
sub pieces {
    my ($what, $text) = @_;
    my ($code, $later) = split /^__DATA__\r?\n/m, $text, 2;
    return ([$what => $code], defined $later ? (["$what, the code after __DATA__" => $later]) : ());
}

my $script = generate(reply => 1, show => 1, variable => 1, recipient => 'a@site.nl');
my $text = slurp($script);
my ($opening) = $text =~ /\A#![^\n]*\n((?:#[^\n]*\n)+)/;
my ($claimed) = ($opening || '') =~ /\b5\.(\d+)\b/;
ok(defined $claimed, 'the opening comment names the oldest Perl the script runs on') or BAIL_OUT($opening || 'no comment');
my $claim = version->parse("v5.$claimed");

my @pieces = pieces('saved script' => $text);
ok(@pieces > 1, 'the code compiled on demand found in the saved script');
for my $part (split ' ', $ENV{VANTREL_MAILER_PARTS} || '') {
    push @pieces, pieces($part => slurp($part));
}
for my $piece (@pieces) {
    my ($what, $source) = @$piece;
    my ($version, $why) = needs($source);
    ok(defined $version && $version <= $claim, "$what: needs no Perl newer than $claim")
        or diag 'it needs ' . ($version ? $version->normal : '?') . ": $why";
}

done_testing;
