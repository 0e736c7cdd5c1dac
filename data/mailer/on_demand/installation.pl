# Compiled on first use: the installation page, at the script's address with the query word
# "install": for the site's owner, whether the script can work where it is installed and the
# form as HTML to copy; for the program, the same status as JSON. Nothing on it helps a
# visitor: no address, no mail program's path, no limit.

# What the status calls this script, and the version of the template it was written from.
my $SCRIPT_KIND = 'vantrel-mailer';
my $MAILER_VERSION = '1.1';

# Why the private folder cannot be used, as the status names it: the first row whose pattern
# the reason matches. A reason about a name inside the folder is about a file of it.
my @FOLDER_REASONS = (
    [qr/\Athere is no home folder\z/ => 'missing'],
    [qr/ is a symbolic link\z/ => 'link'],
    [qr/ is not a folder\z/ => 'not_a_folder'],
    [qr/ belongs to another user\z/ => 'other_owner'],
    [qr/ cannot be written in by the script\z/ => 'not_writable'],
);

sub installation_page {
    my %status = installation_status();
    return json_answer(
        '200 OK', [],
        script => $SCRIPT_KIND,
        version => $MAILER_VERSION,
        mail_program => \$status{mail_program},
        private_folder => \$status{private_folder},
        private_folder_reason => $status{private_folder_reason},
        private_folder_path => $status{private_folder_path},
        user => $status{user},
        replies => \$status{replies}
    ) if $request{answer_json};
    my $reason = $status{private_folder_reason};
    my @lines = (
        [text('script_version'), $MAILER_VERSION],
        [text('mail_usable'),    $status{mail_program} ? text('yes') : text('no') . q{. } . text('mail_fix')],
        [text('folder_label'),   $status{private_folder_path}],
        [
            text('folder_usable'),
            $reason eq q{} ? text('yes') : text('no') . q{: } . text("reason_$reason") . q{. } . text('folder_fix')
        ],
        [text('user_label'), $status{user}],
        [
            text('replies_label'),
            $SEND_REPLY ne '1' ? text('off')
            : $status{replies} ? text('on')
            :                    text('replies_stopped')
        ],
    );
    # Search engines are kept away: the page is for the owner.
    return page(
        '200 OK',
        ['X-Robots-Tag: noindex'],
        '<h1>' . html(text('install_title')) . "</h1>\n<ul>\n",
        map({ '<li>' . html("$_->[0]: $_->[1]") . "</li>\n" } @lines),
        "</ul>\n<h2>" . html(text('copy_title')) . "</h2>\n<p>" . html(text('copy_intro')) . "</p>\n<pre><code>",
        html(join q{}, form_html([], {}, undef, script_address())),
        "</code></pre>\n<p>" . html(text('copy_elsewhere')) . "</p>\n"
    );
}

# Whether the mail program and the private folder can be used, why not, where the folder is,
# who the script runs as and whether replies can go out.
sub installation_status {
    my ($program) = mail_program_path();
    my $mail = defined $program && -f $program && -x _ ? 1 : 0;
    my ($dir, $why) = private_dir_state();
    my $reason = $why ? folder_reason($dir, $why) : eval { private_key($dir); q{} };
    $reason = 'no_key' unless defined $reason;
    if ($dir ne q{} && $dir !~ m{\A/}) {
        require Cwd;
        my $here = Cwd::getcwd();
        $dir = "$here/$dir" if defined $here;
    }
    my $user = getpwuid $>;
    return (
        mail_program => $mail,
        private_folder => $reason eq q{} ? 1 : 0,
        private_folder_reason => $reason,
        private_folder_path => $dir,
        user => defined $user ? $user : "$>",
        replies => $SEND_REPLY eq '1' && $mail && $reason eq q{} ? 1 : 0
    );
}

# The key of a reason why the private folder $dir cannot be used.
sub folder_reason {
    my ($dir, $why) = @_;
    # A reason about the folder itself names the folder first; one about a file in it names
    # the file as the script sees it from inside the folder.
    return 'unsafe_file' if index($why, "$dir/") == 0 || (index($why, $dir) != 0 && $why !~ $FOLDER_REASONS[0][0]);
    for (@FOLDER_REASONS) {
        return $_->[1] if $why =~ $_->[0];
    }
    # What is left is the system's word for why the folder could not be made or looked at.
    require Errno;
    my $no_such = do { local $! = Errno::ENOENT(); "$!" };
    return $why eq "$dir: $no_such" ? 'missing' : 'cannot_create';
}

# The full path of the mail program as the script would start it, or nothing.
sub mail_program_path {
    my ($program) = split q{ }, $MAIL_PROGRAM;
    return unless defined $program;
    return $program if $program =~ m{/};
    for my $dir (split /:/, $ENV{PATH}) {
        return "$dir/$program" if -f "$dir/$program";
    }
    return;
}
