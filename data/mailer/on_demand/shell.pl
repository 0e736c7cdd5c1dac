# Compiled on first use: the script run from a shell, to check its installation (no
# argument), to send what the spool holds (--resend) or to print its settings (--settings),
# in Dutch when the shell's locale asks for it or --lang=nl, else in English.

# What the script says to its author: [Dutch, English]. A %s stands for what the caller fills in.
my %SAY = (
    title => ['Controle van %s', 'Check of %s'],
    all_well => ['Alles in orde.', 'All is well.'],
    not_well => ['Niet in orde: %s.', 'Not in order: %s.'],
    fault => ['FOUT', 'FAULT'],
    usage => [
        'Gebruik: perl %s [--lang=nl|en] [--resend | --settings]',
        'Usage: perl %s [--lang=nl|en] [--resend | --settings]'
    ],
    unknown => ['Onbekende opdracht: %s', 'Unknown command: %s'],
    perl => ['Perl', 'Perl'],
    perl_version => ['versie %s (%s)', 'version %s (%s)'],
    perl_too_old => ['nodig is versie 5.10 of nieuwer', 'version 5.10 or later is needed'],
    first_line => ['Eerste regel', 'First line'],
    no_shebang => [
        'de eerste regel moet met #! en het pad van Perl beginnen',
        'the first line must start with #! and the path of Perl'
    ],
    bom => [
        'voor #! staat een byte-order mark (BOM), waardoor de webserver het script niet kan starten: '
            . 'bewaar het als UTF-8 zonder BOM of maak het opnieuw met het programma',
        'a byte-order mark (BOM) stands before #!, so the web server cannot start the script: '
            . 'save it as UTF-8 without BOM or write it again with the program'
    ],
    cr_first => [
        'de eerste regel eindigt op een CR (Windows-regeleinde): de webserver zoekt dan "%s" en meldt '
            . '"No such file or directory"; upload het script opnieuw in binaire modus',
        'the first line ends in a CR (a Windows line end): the web server then looks for "%s" and says '
            . '"No such file or directory"; upload the script again in binary mode'
    ],
    perl_missing => [
        '%s bestaat hier niet of is niet uitvoerbaar: vraag uw provider naar het pad van Perl',
        '%s does not exist here or cannot be run: ask your provider for the path of Perl'
    ],
    taint => ['Taint-modus', 'Taint mode'],
    on => ['aan', 'on'],
    off => ['uit', 'off'],
    taint_works => ['werkt met deze Perl', 'works with this Perl'],
    taint_broken => ['deze Perl kan niet in taint-modus werken', 'this Perl cannot run in taint mode'],
    file => ['Bestand', 'File'],
    file_state => ['modus %04o, van %s', 'mode %04o, owned by %s'],
    not_executable => [
        'het script is niet uitvoerbaar, zodat de webserver "Permission denied" meldt: chmod 755 %s',
        'the script cannot be run, so the web server says "Permission denied": chmod 755 %s'
    ],
    writable_by_others => [
        'anderen dan de eigenaar mogen het script wijzigen, wat suEXEC weigert: chmod 755 %s',
        'others than its owner may change the script, which suEXEC refuses: chmod 755 %s'
    ],
    folder_writable => [
        'anderen dan de eigenaar mogen in de map van het script schrijven, wat suEXEC weigert: chmod 755 %s',
        'others than its owner may write in the script\'s folder, which suEXEC refuses: chmod 755 %s'
    ],
    web_writable => [
        'het script is van %s, de gebruiker waaronder de webserver het start, die het dan kan wijzigen: '
            . 'geef het aan een andere gebruiker (sudo chown root: %s) en chmod 755 %s',
        'the script belongs to %s, the user the web server runs it as, who could then change it: '
            . 'give it to another user (sudo chown root: %s) and chmod 755 %s'
    ],
    folder_web_writable => [
        'de map van het script is van %s, de gebruiker waaronder de webserver het start, die het script dan '
            . 'kan vervangen: geef de map aan een andere gebruiker (sudo chown root: %s) en chmod 755 %s',
        'the script\'s folder belongs to %s, the user the web server runs it as, who could then replace the '
            . 'script: give the folder to another user (sudo chown root: %s) and chmod 755 %s'
    ],
    note => ['Let op', 'Note'],
    user => ['Gebruiker', 'User'],
    user_server => [
        '%s; beoordeeld voor %s, de gebruiker waaronder de webserver scripts start',
        '%s; judged for %s, the user the web server runs scripts as'
    ],
    user_self => ['%s, de gebruiker van de webserver', '%s, the web server\'s user'],
    user_unknown => ['er is hier geen gebruiker %s', 'there is no user %s here'],
    user_note => [
        '%s; de webserver start het script mogelijk als een andere gebruiker (vaak www-data) en ziet '
            . 'dan een andere privémap: start deze controle dan als die gebruiker (sudo -u www-data perl %s)',
        '%s; the web server may run the script as another user (often www-data), who then sees another '
            . 'private folder: run this check as that user then (sudo -u www-data perl %s)'
    ],
    suexec_note => [
        'start uw provider scripts als hun eigenaar (suEXEC), upload het dan als de gebruiker van uw site',
        'if your host runs scripts as their owner (suEXEC), upload it as your site\'s user'
    ],
    recipient => ['Ontvanger', 'Recipient'],
    empty => ['(leeg)', '(empty)'],
    none => ['(geen)', '(none)'],
    no_recipient => ['er is geen ontvangstadres ingevuld', 'no recipient address is filled in'],
    bad_address => ['"%s" is geen geldig e-mailadres', '"%s" is not a valid e-mail address'],
    variable => ['Variabele ontvanger', 'Variable recipient'],
    variable_on => ['aan (het veld "to" kiest)', 'on (the field "to" chooses)'],
    mail_program => ['Mailprogramma', 'Mail program'],
    no_mail_program => ['er is geen mailprogramma ingevuld', 'no mail program is filled in'],
    mail_missing =>
        ['%s is niet gevonden: vraag uw provider naar het pad', '%s is not found: ask your provider for the path'],
    mail_not_executable => ['%s is niet uitvoerbaar', '%s cannot be run'],
    subject => ['Onderwerp', 'Subject'],
    home_page => ['Homepage', 'Home page'],
    required => ['Verplichte velden', 'Required fields'],
    honeypot => ['Lokveld voor robots', 'Trap field for robots'],
    budget => ['Verzendgrens', 'Sending budget'],
    per_hour => ['%s mails per uur', '%s mails an hour'],
    private_dir => ['Privémap', 'Private folder'],
    no_home => ['(geen thuismap)', '(no home folder)'],
    unusable => ['niet bruikbaar: %s.', 'not usable: %s.'],
    seen_for => [
        'bekeken zoals %s de map vindt; of er een schrijfactie lukt, ziet alleen %s: sudo -u %s perl %s',
        'looked at as %s finds it; whether a write goes through only %s can tell: sudo -u %s perl %s'
    ],
    folder_missing => ['%s bestaat niet en %s kan de map niet maken', '%s does not exist and %s cannot make it'],
    not_enterable => ['%s kan %s niet binnengaan', '%s cannot enter %s'],
    folder_of => ['%s is van %s, niet van %s', '%s belongs to %s, not to %s'],
    fix => [
        'Oplossing: maak buiten de webmap een map van de gebruiker van de webserver met modus 0700 '
            . '(voor Apache op Debian: sudo install -d -o www-data -m 0700 /var/lib/vantrel-%s) '
            . 'en zet $PRIVATE_DIR in het script op die map.',
        'Fix: make a folder outside the web folder, owned by the user of the web server, with mode 0700 '
            . '(for Apache on Debian: sudo install -d -o www-data -m 0700 /var/lib/vantrel-%s) '
            . 'and set $PRIVATE_DIR in the script to it.'
    ],
    reply => ['Antwoord aan bezoeker', 'Reply to the visitor'],
    reply_on => ['aan, onderwerp "%s"', 'on, subject "%s"'],
    reply_off_folder =>
        ['uit, zolang de privémap niet bruikbaar is', 'off as long as the private folder cannot be used'],
    reply_unkept => [
        'er gaan geen antwoorden weg, want de verzendgrens kan niet worden bewaakt',
        'no replies go out, for the sending budget cannot be kept'
    ],
    spool => ['Wachtrij', 'Spool'],
    spool_state => ['%s bericht(en), %s van %s bytes', '%s message(s), %s of %s bytes'],
    spool_waiting_as => [
        'er wachten berichten: verstuur ze als %s met sudo -u %s perl %s --resend',
        'messages wait: send them as %s with sudo -u %s perl %s --resend'
    ],
    spool_waiting =>
        ['er wachten berichten: verstuur ze met perl %s --resend', 'messages wait: send them with perl %s --resend'],
    setting => ['Instelling %s', 'Setting %s'],
    whole_number => ['moet een geheel getal van %s tot en met %s zijn', 'must be a whole number from %s to %s'],
    origins_bad => [
        '"%s" is geen herkomst: schrijf elke als https://www.uwsite.nl, zonder pad, gescheiden door spaties',
        '"%s" is not an origin: write each as https://www.yoursite.example, without a path, separated by blanks'
    ],
    thanks_url_bad => [
        'moet een http- of https-adres zijn, of een pad op deze site dat met één / begint; het script negeert het nu',
        'must be an http or https address, or a path on this site that starts with one /; the script ignores it now'
    ],
    language_bad => ['moet \'nl\' of \'en\' zijn', 'must be \'nl\' or \'en\''],
    resend_as => [
        '--resend verstuurt als de gebruiker waaronder de webserver het script start; start het als %s: '
            . 'sudo -u %s perl %s --resend',
        '--resend sends as the user the web server runs the script as; run it as %s: sudo -u %s perl %s --resend'
    ],
    resend_unusable => ['De privémap is niet bruikbaar: %s.', 'The private folder cannot be used: %s.'],
    resend_sent => ['verstuurd', 'sent'],
    resend_failed => ['niet verstuurd (%s)', 'not sent (%s)'],
    resend_spent =>
        ['Gestopt: de verzendgrens van dit uur is bereikt.', 'Stopped: the sending budget of this hour is spent.'],
    resend_unkept =>
        ['Gestopt: de verzendgrens kan niet worden bewaakt.', 'Stopped: the sending budget cannot be kept.'],
    resend_cannot => ['De wachtrij kan niet worden verstuurd: %s', 'The spool cannot be sent: %s'],
    resend_busy => [
        'Er loopt al een --resend; probeer het straks opnieuw.', 'Another --resend is running; try again in a moment.'
    ],
    resend_empty => ['De wachtrij is leeg.', 'The spool is empty.'],
    resend_count => ['%s van %s bericht(en) verstuurd.', '%s of %s message(s) sent.'],
    resend_waiting => ['Er wachten er nog %s.', '%s still wait.'],
);

# 0 for Dutch, 1 for English.
my $say_english = 1;

sub say_text {
    my ($key, @values) = @_;
    my $text = $SAY{$key}[$say_english];
    return @values ? sprintf($text, @values) : $text;
}

# perl form.cgi [--lang=nl|en] [--resend | --settings]. Returns the exit code.
sub shell {
    my (@arguments) = @_;
    my @lang = grep { /\A--lang=/ } @arguments;
    my @commands = grep { !/\A--lang=/ } @arguments;
    my ($locale) = ((grep { defined && $_ ne q{} } @ENV{qw(LC_ALL LC_MESSAGES LANG)}), q{});
    $say_english = @lang ? $lang[-1] ne '--lang=nl' : $locale !~ /\Anl/;
    my ($command) = @commands;
    return check_report() unless defined $command;
    return resend()         if $command eq '--resend'   && @commands == 1;
    return print_settings() if $command eq '--settings' && @commands == 1;
    print say_text('unknown', "@commands"), "\n", say_text('usage', script_file()), "\n";
    return 2;
}

sub check_report {
    my $me = script_file();
    my @problems;
    # A problem given as [text] is a note: said, but no fault.
    my $line = sub {
        my ($what, $value, @problem) = @_;
        @problem = grep { defined && $_ ne q{} } @problem;
        push @problems, $what if grep { !ref } @problem;
        printf "  %-24s %s\n",  "$what:",  $value;
        printf "  %s %s: %s\n", q{ } x 24, ref $_ ? (say_text('note'), $_->[0]) : (say_text('fault'), $_) for @problem;
    };
    print say_text('title', $me), "\n\n";
    $line->(
        say_text('perl'),
        say_text('perl_version', sprintf('%vd', $^V), $^X),
        $] < 5.010 ? say_text('perl_too_old') : q{}
    );

    my $text = read_file($0);
    $text = q{} unless defined $text;
    my ($first) = $text =~ /\A([^\n]*)/;
    my $bom = $first =~ s/\A\xEF\xBB\xBF//;
    my $cr = $first =~ s/\r\z//;
    my ($perl) = $first =~ m{\A\#!\s*(\S+)};
    $line->(
        say_text('first_line'),
        $first,
        $bom           ? say_text('bom')                                            : q{},
        $cr            ? say_text('cr_first', (defined $perl ? $perl : q{}) . '\r') : q{},
        !defined $perl ? say_text('no_shebang')
        : !-x $perl    ? say_text('perl_missing', $perl)
        :                q{}
    );
    # Perl's own path comes from outside the script, so taint mode wants it checked.
    my ($perl_self) = $^X =~ m{\A([^\0]+)\z};
    my $taint_ok = defined $perl_self && system({$perl_self} $perl_self, '-T', '-e', '1') == 0;
    $line->(
        say_text('taint'),
        say_text(${^TAINT} ? 'on' : 'off') . ($taint_ok ? ', ' . say_text('taint_works') : q{}),
        $taint_ok ? q{} : say_text('taint_broken')
    );
    my $web = web_user();
    $line->(say_text('file'), file_problems($me, $web));
    my $user = getpwuid($>) || $>;
    $line->(
        say_text('user'),
        !$web->{me}              ? say_text('user_server', $user, $web->{name})
        : $web->{how} eq 'owner' ? say_text('user_note',   $user, $me)
        : say_text('user_self', $user),
        !defined $web->{uid}     ? say_text('user_unknown', $web->{name})
        : $web->{how} ne 'owner' ? [say_text('suexec_note')]
        :                          q{}
    );

    my @entries = grep { $_ ne q{} } map { trim(unescape_at($_)) } split /,/, $RECIPIENTS;
    my @bad = grep { !defined valid_address($_) } @entries;
    $line->(
        say_text('recipient'),
        @entries  ? join(', ', @entries)     : say_text('empty'),
        !@entries ? say_text('no_recipient') : map { say_text('bad_address', $_) } @bad
    );
    $line->(say_text('variable'), $recipient eq 'to' ? say_text('variable_on') : say_text('off'));
    my $program = mail_program_path();
    my ($typed) = split q{ }, $MAIL_PROGRAM;
    $line->(
        say_text('mail_program'),
        defined $typed                      ? $MAIL_PROGRAM : say_text('empty'),
        !defined $typed                     ? say_text('no_mail_program')
        : !defined $program || !-e $program ? say_text('mail_missing',        $typed)
        : !-x $program                      ? say_text('mail_not_executable', $program)
        :                                     q{}
    );
    $line->(say_text('subject'), $SUBJECT);
    my $home = trim($HOME_PAGE);
    $line->(say_text('home_page'), $home eq q{} ? say_text('none') : $home);
    my @required = required_names($REQUIRED);
    $line->(say_text('required'),         @required ? join(', ', @required) : say_text('none'));
    $line->(say_text('honeypot'),         $HONEYPOT);
    $line->(say_text('budget'),           say_text('per_hour', $MAILS_PER_HOUR));
    $line->(say_text('setting', $_->[0]), $_->[1], $_->[2]) for setting_problems();

    my ($dir, $why, $seen_for) = private_dir_for($web);
    (my $name = $me) =~ s/[.]cgi\z//;
    $line->(
        say_text('private_dir'),
        $dir eq q{}        ? say_text('no_home')                                                      : $dir,
        $why               ? say_text('unusable', $why) . "\n" . (q{ } x 27) . say_text('fix', $name) : q{},
        !$why && $seen_for ? [say_text('seen_for', ($seen_for) x 3, $me)]                             : q{}
    );
    $line->(
        say_text('reply'),
        $SEND_REPLY ne '1' ? say_text('off')
        : $why             ? say_text('reply_off_folder')
        : say_text('reply_on', $REPLY_SUBJECT),
        $SEND_REPLY eq '1' && $why ? say_text('reply_unkept') : q{}
    );
    # A temporary file left by a failed write counts in the bytes, but waits to be sent no more
    # than --resend finds it.
    my (undef, $bytes) = $why ? (0, 0) : spool_size("$dir/spool");
    my @waiting = $why ? () : spooled_numbers("$dir/spool");
    my $count = @waiting;
    $line->(
        say_text('spool'),
        say_text('spool_state', $count, $bytes, $SPOOL_LIMIT),
        !$count      ? q{}
        : $web->{me} ? say_text('spool_waiting',                        $me)
        :              say_text('spool_waiting_as', ($web->{name}) x 2, $me)
    );

    print "\n", @problems ? say_text('not_well', join ', ', @problems) : say_text('all_well'), "\n";
    return @problems ? 1 : 0;
}

# The script's file as the web server finds it: (what it is, the faults that keep the web
# server or suEXEC from running it, or that let the web server's user change it).
sub file_problems {
    my ($me, $web) = @_;
    my @seen = stat $0 or return ($0, "$0: $!");
    my $folder = $0 =~ m{\A(.*)/[^/]*\z}s ? $1 : q{.};
    my @folder = stat $folder;
    my $owner = getpwuid($seen[4]) || $seen[4];
    my $uid = defined $web->{uid} ? $web->{uid} : $>;
    # Under suEXEC the owner runs the script and may change it anyway; anyone else who runs it
    # must not be able to.
    my $guarded = $web->{how} ne 'owner';
    my $folder_owner = @folder ? getpwuid($folder[4]) || $folder[4] : q{};
    return (
        say_text('file_state', $seen[2] & 07777, $owner),
        !may_for($uid, 5, @seen)       ? say_text('not_executable',     $me) : q{},
        $seen[2] & 022                 ? say_text('writable_by_others', $me)
        : $guarded && $seen[4] == $uid ? say_text('web_writable',       $owner, $me, $me)
        : q{},
        !@folder                                      ? q{}
        : $folder[2] & 022 && !($folder[2] & 01000)   ? say_text('folder_writable', $folder)
        : $guarded && $folder[4] == $uid && $uid != 0 ? say_text('folder_web_writable', $folder_owner, $folder, $folder)
        :                                               q{},
    );
}

# Accounts that web servers run scripts as when they do not run them as their owner, the
# usual one first.
my @SERVER_USERS = qw(www-data apache httpd wwwrun lighttpd nginx nobody);

# Where a host says that Apache runs scripts as their owner (suEXEC).
my @SUEXEC_SIGNS = qw(/etc/apache2/mods-enabled/suexec.load /etc/httpd/conf.modules.d/00-suexec.conf);

# The user the web server runs this script as, as far as a shell can tell: {name, uid, how},
# how being 'owner' (suEXEC: the script's owner, who runs this check or whom the host names),
# 'self' (this check runs as that user) or 'server' (this check runs as another, and judges
# for the usual user of the web server). $VANTREL_WEB_USER names the user where the check
# would guess wrong.
sub web_user {
    my $owner = (stat $0)[4];
    $owner = $> unless defined $owner;
    my $me = getpwuid $>;
    my $told = $ENV{VANTREL_WEB_USER};
    my $name;
    if    (defined $told && $told ne q{}) { $name = $told }
    elsif (server_user($>))               { $name = $me }
    elsif ($> && $owner == $>) {
        # A private folder made for a web server's user, as the help text tells for a server
        # without suEXEC, says that the server runs the script as that user.
        my $folder_owner = $PRIVATE_DIR ne q{} ? (lstat $PRIVATE_DIR)[4] : undef;
        $name = defined $folder_owner && server_user($folder_owner) ? getpwuid $folder_owner : $me;
    }
    elsif ($> == 0 && $owner && !server_user($owner) && grep { -e } @SUEXEC_SIGNS) {
        $name = getpwuid $owner;
    }
    else {
        ($name) = grep { defined getpwnam $_ } @SERVER_USERS;
    }
    $name = defined $me ? $me : $> unless defined $name;
    my $uid = $name =~ /\A[0-9]+\z/ ? $name : getpwnam $name;
    my $how =
          !defined $uid                          ? 'server'
        : $uid == $owner && !server_user($owner) ? 'owner'
        : $uid == $>                             ? 'self'
        :                                          'server';
    return {name => $name, uid => $uid, how => $how, me => defined $uid && $uid == $>};
}

# Whether $uid is one of the accounts web servers run as.
sub server_user {
    my ($uid) = @_;
    my $name = getpwuid $uid;
    return defined $name && grep { $_ eq $name } @SERVER_USERS;
}

# Whether $uid may do $bits (4 read, 2 write, 1 run or enter) with what stat saw, by its mode.
sub may_for {
    my ($uid, $bits, @seen) = @_;
    return 0 unless @seen;
    return !($bits & 1) || $seen[2] & 0111 ? 1 : 0 if $uid == 0;
    my ($name, $gid) = (getpwuid $uid)[0, 3];
    my $members = (getgrgid $seen[5])[3];
    my $in_group =
        defined $gid && ($gid == $seen[5] || grep { defined $name && $_ eq $name } split q{ }, $members || q{});
    my $shift = $seen[4] == $uid ? 6 : $in_group ? 3 : 0;
    return (($seen[2] >> $shift) & $bits) == $bits;
}

# The private folder as the web server's user finds it: (folder, why that user cannot use it
# or '', and the one user who can try a write, when the check runs as another). Seen from
# another account it is only looked at, never made or changed.
sub private_dir_for {
    my ($web) = @_;
    if ($web->{me}) {
        my ($dir, $why) = private_dir_state();
        # The script works inside its folder once it has entered it.
        return ($dir, $why || private_files_problem(q{.}), q{});
    }
    my $dir = private_dir_path($web->{uid});
    return ($dir, 'there is no home folder', $web->{name}) if $dir eq q{};
    return ($dir, q{},                       $web->{name}) unless defined $web->{uid};
    my $why = path_problem($dir, $web)        || folder_seen($dir, $web);
    return ($dir, $why, $web->{name}) if $why || !lstat $dir;
    for my $file (@PRIVATE_FILES) {
        my @seen = lstat "$dir/$file" or next;
        return ($dir, "$dir/$file is not a regular file of the script's own", $web->{name})
            unless -f _ && $seen[4] == $web->{uid} && ($seen[2] & 07777) == 0600 && $seen[3] == 1;
    }
    return ($dir, lstat("$dir/spool") ? folder_seen("$dir/spool", $web) : q{}, $web->{name});
}

# Why the web server's user cannot reach $dir, or make it when it is missing; '' when it can
# or when this check cannot look.
sub path_problem {
    my ($dir, $web) = @_;
    my ($parent) = $dir =~ m{\A(.*)/+[^/]+/*\z}s;
    $parent = defined $parent ? $parent || q{/} : q{.};
    my @folders = ($parent);
    unshift @folders, $folders[0] =~ m{\A(.*)/+[^/]+\z}s ? $1 || q{/} : q{/} while $folders[0] =~ m{\A/.+};
    for my $folder (@folders) {
        my @seen = stat $folder or return q{};
        return say_text('not_enterable', $web->{name}, $folder) unless may_for($web->{uid}, 1, @seen);
    }
    return q{} if lstat($dir) || !$!{ENOENT};
    return may_for($web->{uid}, 3, stat $parent) ? q{} : say_text('folder_missing', $dir, $web->{name});
}

# Why a folder that lstat finds is not one the web server's user may trust as its own; ''.
sub folder_seen {
    my ($dir, $web) = @_;
    my @seen = lstat $dir or return q{};
    return "$dir is a symbolic link"                                                        if -l _;
    return "$dir is not a folder"                                                           if !-d _;
    return say_text('folder_of', $dir, scalar(getpwuid $seen[4]) || $seen[4], $web->{name}) if $seen[4] != $web->{uid};
    return "$dir cannot be written in by the script" if ($seen[2] & 0300) != 0300;
    return q{};
}

# The settings kept by hand that are out of range or malformed: [name, value, why].
sub setting_problems {
    my @problems;
    my %range = (
        MAILS_PER_HOUR => [$MAILS_PER_HOUR, 0, 100_000],
        SPOOL_LIMIT => [$SPOOL_LIMIT, 0, 1_000_000_000],
        READ_TIMEOUT => [$READ_TIMEOUT, 1, 3600],
        REPLIES_PER_IP => [$REPLIES_PER_IP, 0, 100_000],
        REPLIES_PER_DOMAIN => [$REPLIES_PER_DOMAIN, 0, 100_000],
        MAIL_TIMEOUT => [$MAIL_TIMEOUT, 1, 3600]
    );
    for my $name (sort keys %range) {
        my ($value, $least, $most) = @{$range{$name}};
        push @problems, ["\$$name", $value, say_text('whole_number', $least, $most)]
            unless $value =~ /\A[0-9]{1,10}\z/ && $value >= $least && $value <= $most;
    }
    for my $origin (split q{ }, $ALLOWED_ORIGINS) {
        push @problems, ['$ALLOWED_ORIGINS', $ALLOWED_ORIGINS, say_text('origins_bad', $origin)]
            unless $origin =~ m{\Ahttps?://[A-Za-z0-9.-]+(?::[0-9]{1,5})?\z};
    }
    push @problems, ['$THANKS_URL', $THANKS_URL, say_text('thanks_url_bad')]
        if $THANKS_URL ne q{} && !defined thanks_url();
    push @problems, ['$LANGUAGE', $LANGUAGE, say_text('language_bad')] unless $LANGUAGE =~ /\A(?:nl|en)\z/;
    return @problems;
}

# Why the files of a usable private folder cannot be used, or '': each state file must take
# a write that makes it grow, as the next post's will, and the key must be there or be made.
sub private_files_problem {
    my ($dir) = @_;
    return q{} if eval {
        for my $name (qw(sent replies tokens)) {
            # A line that no reader counts, taken off again.
            locked_list("$dir/$name", sub { return ([@_, 'check'], 1) });
            locked_list(
                "$dir/$name",
                sub {
                    return ([grep { $_ ne 'check' } @_], 1);
                }
            );
        }
        private_key($dir);
        1;
    };
    (my $error = $@) =~ s/\s+\z//;
    return $error;
}

# Sends every message in the spool, oldest first, within the hour's budget, and removes each
# one that went.
sub resend {
    my $web = web_user();
    if (!$web->{me}) {
        print say_text('resend_as', ($web->{name}) x 2, script_file()), "\n";
        return 1;
    }
    my ($dir, $why) = private_dir_state();
    if ($why) {
        (my $name = script_file()) =~ s/[.]cgi\z//;
        print say_text('resend_unusable', $why), "\n", say_text('fix', $name), "\n";
        return 1;
    }
    my @counts = eval {
        send_spooled(
            q{.},
            $MAX_SPOOLED,
            sub {
                my ($number, $failure) = @_;
                print defined $number
                    ? "$number: " . ($failure ? say_text('resend_failed', $failure) : say_text('resend_sent'))
                    : say_text($failure eq 'spent' ? 'resend_spent' : 'resend_unkept'), "\n";
            }
        );
    };
    if (!@counts) {
        print $@ ? say_text('resend_cannot', $@) : say_text('resend_busy') . "\n";
        return 1;
    }
    my ($sent, $unsent, $waiting) = @counts;
    my $all = $sent + $unsent + $waiting;
    if (!$all) {
        print say_text('resend_empty'), "\n";
        return 0;
    }
    print say_text('resend_count', $sent, $all), $waiting ? q{ } . say_text('resend_waiting', $waiting) : q{}, "\n";
    return $unsent || $waiting ? 1 : 0;
}

sub print_settings {
    my @settings = (
        header => $PAGE_HEADER,
        footer => $PAGE_FOOTER,
        recipients => $RECIPIENTS,
        variable => ($recipient eq 'to' ? 1 : 0),
        subject => $SUBJECT,
        thanks => $THANKS,
        version => $VERSION_TEXT,
        mailprog => $MAIL_PROGRAM,
        homepage => $HOME_PAGE,
        reply => $SEND_REPLY,
        replysubject => $REPLY_SUBJECT,
        replymessage => $REPLY_MESSAGE,
        required => $REQUIRED,
        show_thanks => $SHOW_ON_THANKS,
        show_missing => $SHOW_ON_MISSING,
        mails_per_hour => $MAILS_PER_HOUR,
        private_dir => $PRIVATE_DIR,
        replies_per_ip => $REPLIES_PER_IP,
        replies_per_domain => $REPLIES_PER_DOMAIN,
        mail_timeout => $MAIL_TIMEOUT,
        spool_limit => $SPOOL_LIMIT,
        read_timeout => $READ_TIMEOUT,
        honeypot => $HONEYPOT,
        allowed_origins => $ALLOWED_ORIGINS,
        thanks_url => $THANKS_URL,
        language => $LANGUAGE
    );
    my %escape = ("\\" => "\\\\", "\n" => '\n', "\r" => '\r', "\t" => '\t');
    binmode STDOUT;
    while (my ($name, $value) = splice @settings, 0, 2) {
        $value =~ s/([\\\n\r\t])/$escape{$1}/g;
        print "$name\t$value\n";
    }
    return 0;
}

# The whole of a file, or nothing.
sub read_file {
    my ($path) = @_;
    open my $fh, '<:raw', $path or return;
    my $text = do { local $/ = undef; <$fh> };
    close $fh or return;
    return defined $text ? $text : q{};
}
