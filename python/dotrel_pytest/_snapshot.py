# SPDX-License-Identifier: MIT
"""Screens compared with the ones kept beside the tests: the text and the picture, exactly."""

import difflib
import io
from pathlib import Path


class SnapshotContext:
    """Where a test keeps its snapshots and writes what it saw, and whether it writes them."""

    def __init__(self, test_path, update, out_dir):
        self.folder = Path(test_path).parent / '__snapshots__'
        self.update = update
        self.out_dir = Path(out_dir)


def _check_name(name):
    if not name or '/' in name or name.startswith('.') or '\0' in name:
        raise ValueError('a snapshot name is a plain file name, not %r' % name)


def _pixels(png):
    from PIL import Image
    image = Image.open(io.BytesIO(png) if isinstance(png, bytes) else png)
    return image.convert('RGBA')


def _diff_picture(expected, actual):
    """The actual picture greyed, the pixels that differ from the expected one in red; pictures
    of different sizes side by side."""
    from PIL import Image, ImageChops
    if expected.size != actual.size:
        width = expected.width + actual.width + 8
        side = Image.new('RGBA', (width, max(expected.height, actual.height)), (255, 0, 0, 255))
        side.paste(expected, (0, 0))
        side.paste(actual, (expected.width + 8, 0))
        return side, None
    mask = ImageChops.difference(expected, actual).convert('L').point(lambda v: 255 if v else 0)
    changed = mask.histogram()[255]
    picture = actual.convert('L').point(lambda v: 128 + v // 2).convert('RGBA')
    picture.paste(Image.new('RGBA', actual.size, (255, 0, 0, 255)), (0, 0), mask)
    return picture, changed


def _write_if_changed(path, data):
    if path.exists() and path.read_bytes() == data:
        return False
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    return True


def compare_screen(screen, name, context):
    """Compares ``screen``'s text and picture with ``name``.txt and ``name``.png among the
    snapshots; writes them instead under --dotrel-update. Returns the failure's message, or
    None."""
    _check_name(name)
    text, png = screen.snapshot()
    text_path = context.folder / (name + '.txt')
    png_path = context.folder / (name + '.png')
    if context.update:
        _write_if_changed(text_path, text.encode('utf-8'))
        _write_if_changed(png_path, png)
        return None
    if not text_path.exists() or not png_path.exists():
        return ('no snapshot %r: %s and %s are not there; `pytest --dotrel-update` writes them '
                'from this screen:\n%s' % (name, text_path, png_path, text))

    problems = []
    expected_text = text_path.read_text(encoding='utf-8')
    if expected_text != text:
        diff = difflib.unified_diff(expected_text.splitlines(), text.splitlines(),
                                    'expected %s' % text_path.name, 'shown', lineterm='')
        problems.append('the text differs:\n' + '\n'.join(diff))
    expected = _pixels(png_path)
    actual = _pixels(png)
    if expected.size != actual.size or expected.tobytes() != actual.tobytes():
        context.out_dir.mkdir(parents=True, exist_ok=True)
        actual_path = context.out_dir / (name + '.actual.png')
        diff_path = context.out_dir / (name + '.diff.png')
        actual_path.write_bytes(png)
        (context.out_dir / (name + '.actual.txt')).write_text(text, encoding='utf-8')
        picture, changed = _diff_picture(expected, actual)
        picture.save(diff_path)
        how = ('%d of %d pixels differ' % (changed, actual.width * actual.height)
               if changed is not None else 'the size differs: %dx%d expected, %dx%d shown'
               % (expected.width, expected.height, actual.width, actual.height))
        problems.append('the picture differs from %s: %s\n  shown: %s\n  diff:  %s'
                        % (png_path, how, actual_path, diff_path))
    if not problems:
        return None
    return ('screen %r does not match its snapshot (`pytest --dotrel-update` takes this one):\n%s'
            % (name, '\n'.join(problems)))
