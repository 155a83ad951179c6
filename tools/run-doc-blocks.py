#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs every ```sh, ```bash and ```python block of README.md and docs/*.md as written, the way
a user with a checkout and its build has them: in a fresh scratch folder that holds a copy of
the source tree and the build tree as build/, with a HOME made for the run where the build is
installed to $HOME/.local (PATH has $HOME/.local/bin, as Debian's ~/.profile gives it, and no
/usr/sbin), in the environment of a user's shell, under an X server of the block's own.

Each block (or sequence, below) runs in network, PID and mount namespaces of its own: its own
loopback, so the documented fixed ports are its alone; its own /tmp; and whatever it leaves
running ends with it. Without namespaces the run is skipped (exit status 77).

A comment `<!-- run: … -->` after the block before and ahead of a block says how it runs,
words separated by commas:
  skip (REASON)   not run, with the reason why it cannot run here; the run lists it
  window          it opens a window and stays: it passes once a window of its shows
  continues       it runs on where the block before it in the document left off: same scratch
                  folder, same namespaces, so what that one started is still there
  saved as NAME   (any language) not run but written to NAME in the scratch folder before its
                  sequence runs, for the blocks of that sequence
A shell block runs under `bash -e`; a Python block under `python3` with the PYTHONPATH of the
install ($HOME/.local/lib/python3.11/dist-packages). A block fails on a non-zero status, and
the run names its document and line.

With --list, checks the marks and lists what would run, running nothing.

usage: tools/run-doc-blocks.py [--list] BUILD_TREE WORK_DIR [DOCUMENT...]
"""
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUN = {'sh', 'bash', 'python'}
FENCE = re.compile(r'^(```+)\s*(\S*)\s*$')
MARK = re.compile(r'<!--\s*run:\s*(.*?)\s*-->', re.S)
PYTHONPATH = '$HOME/.local/lib/python3.11/dist-packages'
BLOCK_TIMEOUT = 120


class Block:
    def __init__(self, document, line, language, text, marks):
        self.document, self.line, self.language, self.text = document, line, language, text
        self.skip = self.saved_as = None
        self.window = self.continues = False
        for word in marks:
            if word.startswith('skip'):
                reason = re.fullmatch(r'skip \((.+)\)', word, re.S)
                if not reason:
                    raise ValueError(f'{self.where()}: "skip" needs a reason in parentheses')
                self.skip = ' '.join(reason.group(1).split())
            elif word == 'window':
                self.window = True
            elif word == 'continues':
                self.continues = True
            elif word.startswith('saved as '):
                self.saved_as = word[len('saved as '):].strip()
            else:
                raise ValueError(f'{self.where()}: unknown run mark "{word}"')

    def where(self):
        return f'{self.document}:{self.line}'


def split_marks(comment):
    """The words of a mark: commas split them, except inside a skip's parentheses."""
    words, depth, word = [], 0, ''
    for char in comment:
        depth += (char == '(') - (char == ')')
        if char == ',' and depth == 0:
            words.append(word.strip())
            word = ''
        else:
            word += char
    return words + [word.strip()] if word.strip() else words


def blocks_of(path):
    name = os.path.relpath(path, SOURCE)
    lines = open(path, encoding='utf-8').read().split('\n')
    blocks, between, i = [], [], 0
    while i < len(lines):
        fence = FENCE.match(lines[i])
        if not fence:
            between.append(lines[i])
            i += 1
            continue
        end = i + 1
        while end < len(lines) and not lines[end].startswith(fence.group(1)):
            end += 1
        marks = [w for m in MARK.findall('\n'.join(between)) for w in split_marks(m)]
        block = Block(name, i + 1, fence.group(2), '\n'.join(lines[i + 1:end]) + '\n', marks)
        if block.language in RUN or block.saved_as:
            blocks.append(block)
        elif marks:
            raise ValueError(f'{block.where()}: a run mark on a block that does not run')
        between, i = [], end + 1
    return blocks


def sequences(blocks):
    """The blocks in runs: a block that continues joins the one before."""
    runs = []
    for block in blocks:
        if block.continues:
            if not runs or runs[-1][0].document != block.document:
                raise ValueError(f'{block.where()}: continues, but no block before it')
            runs[-1].append(block)
        else:
            runs.append([block])
    return runs


def namespace_command():
    """unshare as root, or in a user namespace of our own; None if neither works."""
    for extra in ([], ['--user', '--map-root-user']):
        command = ['unshare', *extra, '--net', '--pid', '--fork', '--mount-proc', '--kill-child']
        try:
            if subprocess.run(command + ['true'], capture_output=True).returncode == 0:
                return command
        except OSError:
            return None
    return None


DRIVER = r'''set -u
source "$SOURCE/tests/as_user.sh"
source "$SOURCE/tests/own_xvfb.sh"
ip link set lo up
# A /tmp of the block's own; the trees that lie in the machine's /tmp are bound back in place.
exec 9</tmp
mount -t tmpfs -o mode=1777 tmpfs /tmp
while IFS= read -r tree; do
    [[ -n $tree ]] || continue
    mkdir -p "$tree"
    mount --no-canonicalize --bind "/proc/self/fd/9/${tree#/tmp/}" "$tree"
done <<<"$TREES_IN_TMP"
exec 9<&-
start_own_xvfb doc-blocks
# At the end, what the blocks left running gets SIGTERM and a moment to clean up (a serial link,
# a recording's end), the X server last, since a program that loses it ends without cleaning up;
# the namespace's end kills whatever is left.
others() {
    local p state
    for p in /proc/[0-9]*; do
        [[ $p == /proc/$$ || $p == /proc/$BASHPID || $p == /proc/$own_xvfb ]] && continue
        read -r _ _ state _ <"$p/stat" 2>/dev/null || continue
        [[ $state == Z ]] || echo "${p#/proc/}"
    done
}
finish() {
    local i
    for ((i = 0; i < 50; ++i)); do
        local left
        left=$(others)
        [[ -z $left ]] && break
        ((i == 0)) && kill -TERM $left 2>/dev/null
        sleep 0.1
    done
    kill -TERM "$own_xvfb" 2>/dev/null
}
trap finish EXIT
# The windows that show, named or not (a Python program's window may have neither name nor class).
windows() { xdotool search --onlyvisible --name '^' 2>/dev/null | sort; }
run_block() {  # NAME WINDOW COMMAND...
    local name=$1 window=$2 status
    shift 2
    cd "$SCRATCH"
    if [[ $window == no ]]; then
        as_user HOME="$HOME_DIR" DISPLAY="$DISPLAY" PATH="$HOME_DIR/.local/bin:/usr/local/bin:/usr/bin:/bin" \
            timeout -k 5 $BLOCK_TIMEOUT "$@" </dev/null >"$LOGS/$name.log" 2>&1
        status=$?
    else
        local before
        before=$(windows)
        as_user HOME="$HOME_DIR" DISPLAY="$DISPLAY" PATH="$HOME_DIR/.local/bin:/usr/local/bin:/usr/bin:/bin" \
            "$@" </dev/null >"$LOGS/$name.log" 2>&1 &
        local pid=$! deadline=$((SECONDS + BLOCK_TIMEOUT))
        status=124
        while ((SECONDS < deadline)); do
            if [[ -n $(comm -13 <(echo "$before") <(windows)) ]]; then status=0; break; fi
            if ! kill -0 "$pid" 2>/dev/null; then
                wait "$pid"; status=$?
                echo "(it ended, status $status, before a window showed)" >>"$LOGS/$name.log"
                ((status)) || status=1
                break
            fi
            sleep 0.2
        done
        ((status == 124)) && echo "(no window in $BLOCK_TIMEOUT s)" >>"$LOGS/$name.log"
    fi
    echo "$name $status" >>"$LOGS/results"
    return $status
}
'''


def run_sequence(run, build, work, namespace, home, trees_in_tmp):
    first = run[0]
    slug = re.sub(r'\W', '-', first.document) + f'-{first.line}'
    base = os.path.join(work, slug)
    shutil.rmtree(base, ignore_errors=True)
    scratch, scripts = os.path.join(base, 'checkout'), os.path.join(base, 'blocks')
    for folder in (scratch, scripts):
        os.makedirs(folder)
    # A copy of the source tree (a few megabytes), so that what a block writes stays in it.
    for entry in os.listdir(SOURCE):
        if entry == '.git' or entry.startswith('build'):
            continue
        path = os.path.join(SOURCE, entry)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.copytree(path, os.path.join(scratch, entry), symlinks=True)
        else:
            shutil.copy2(path, os.path.join(scratch, entry), follow_symlinks=False)
    os.symlink(build, os.path.join(scratch, 'build'))
    lines = [DRIVER]
    for block in run:
        name = str(block.line)
        if block.saved_as:
            with open(os.path.join(scratch, block.saved_as), 'w', encoding='utf-8') as f:
                f.write(block.text)
            continue
        script = os.path.join(scripts, name + ('.py' if block.language == 'python' else '.sh'))
        with open(script, 'w', encoding='utf-8') as f:
            f.write(block.text)
        if block.language == 'python':
            command = f'env PYTHONPATH="{PYTHONPATH}" python3 {shlex.quote(script)}'
            command = f'bash -c {shlex.quote(command)}'
        else:
            command = f'bash -e {shlex.quote(script)}'
        lines.append(f'run_block {name} {"yes" if block.window else "no"} {command} || exit 0')
    env = dict(os.environ, SOURCE=SOURCE, SCRATCH=scratch, HOME_DIR=home, LOGS=scripts,
               BLOCK_TIMEOUT=str(BLOCK_TIMEOUT), TREES_IN_TMP='\n'.join(trees_in_tmp))
    try:
        subprocess.run(namespace + ['bash', '-c', '\n'.join(lines)], env=env,
                       stdin=subprocess.DEVNULL, timeout=BLOCK_TIMEOUT * len(run) + 60)
    except subprocess.TimeoutExpired:
        pass  # unshare is killed, and with it everything in its namespaces
    results = {}
    if os.path.exists(os.path.join(scripts, 'results')):
        for line in open(os.path.join(scripts, 'results')):
            name, status = line.split()
            results[int(name)] = int(status)
    failed = []
    for block in run:
        if block.saved_as:
            continue
        status = results.get(block.line)
        if status == 0:
            print(f'ran {block.where()}')
            continue
        log = os.path.join(scripts, f'{block.line}.log')
        output = open(log, encoding='utf-8', errors='replace').read() if os.path.exists(log) else ''
        if status is not None:
            why = f'status {status}'
        elif os.path.exists(log):
            why = 'did not finish in time'
        else:
            why = 'not run: a block before it failed'
        print(f'FAIL {block.where()}: {why}\n' + ''.join(f'    {l}\n' for l in output.splitlines()[-30:]))
        failed.append(block)
    if not failed:
        shutil.rmtree(base, ignore_errors=True)
    return failed


def main():
    args = sys.argv[1:]
    listing = '--list' in args
    args = [a for a in args if a != '--list']
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build, work = (os.path.abspath(a) for a in args[:2])
    documents = args[2:] or [os.path.join(SOURCE, 'README.md')] + sorted(
        glob.glob(os.path.join(SOURCE, 'docs', '*.md')))
    try:
        runs = [r for d in documents for r in sequences(blocks_of(os.path.abspath(d)))]
    except ValueError as error:
        print(error, file=sys.stderr)
        return 1
    to_run = [[b for b in r if not b.skip] for r in runs]
    for run in runs:
        for block in run:
            if block.skip:
                print(f'skip {block.where()}: {block.skip}')
    to_run = [r for r in to_run if r]
    if listing:
        for run in to_run:
            print(' then '.join(b.where() + (' (window)' if b.window else '') for b in run))
        return 0
    if not to_run:
        print(f'no blocks to run, {sum(len(r) for r in runs)} skipped')
        return 0
    namespace = namespace_command()
    if namespace is None:
        print('SKIP: no network, PID and mount namespaces here (unshare, as root or in a user '
              'namespace), so the blocks cannot have their own ports', file=sys.stderr)
        return 77
    os.makedirs(work, exist_ok=True)
    # One user's home for every block, the build installed into it as the documents do.
    home = os.path.join(work, 'home')
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    subprocess.run(['cmake', '--install', build, '--prefix', os.path.join(home, '.local')],
                   check=True, stdout=subprocess.DEVNULL)
    # Trees in /tmp, to bind into each block's own /tmp.
    trees = {os.path.realpath(p) for p in (SOURCE, build, work)}
    trees_in_tmp = sorted(p for p in trees if p.startswith('/tmp/'))
    failed = [b for run in to_run
              for b in run_sequence(run, build, work, namespace, home, trees_in_tmp)]
    count = sum(len(r) for r in to_run)
    print(f'{count - len(failed)} of {count} blocks ran, '
          f'{sum(1 for r in runs for b in r if b.skip)} skipped')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
