# Splits a Markdown file into its fenced blocks. Block N (from 01) goes to
# DIR/N.KIND, where KIND is sh (commands to run), console (commands after
# "$ ", each followed by what it writes) or text (a fence with no language,
# or "text"); the nearest heading before it outside a fence goes to
# DIR/N.section, and the line of its opening fence to DIR/N.line. A fence of
# any other language, or one left open, is an error that names its line, so
# that no block drops out unseen. A block left open shows wherever it is:
# a fence with a language inside it, or a bare fence that would close it
# but has text right after it, as only an opening fence has. A line of an
# sh block that starts with "#" is an error too: pasted into zsh, it is
# "command not found".
#   awk -v dir=DIR -f tests/fences.awk README.md
function fail(line, what) {
	printf "%s:%d: %s\n", FILENAME, line, what > "/dev/stderr"
	bad = 1
}
BEGIN {
	if (dir == "") {
		print "usage: awk -v dir=DIR -f fences.awk FILE" > "/dev/stderr"
		exit 2
	}
}
# The line after a closing fence is blank, or the fence opened a block.
closed == NR - 1 && closed && $0 !~ /^[ \t]*$/ {
	fail(closed_from, "a block that is never closed: the fence at line " closed " opens a block, as the text after it shows")
}
# A closing fence: the opening one's character, at least as many, nothing else.
inside {
	t = $0
	sub(/^ +/, "", t)
	sub(/[ \t]+$/, "", t)
	if (t ~ (fchar == "`" ? "^`+$" : "^~+$") && length(t) >= flen) {
		inside = 0
		close(file "." kind)
		closed = NR
		closed_from = opened
		next
	}
	if (t ~ (fchar == "`" ? "^```+[ \t]*[A-Za-z]" : "^~~~+[ \t]*[A-Za-z]")) {
		fail(opened, "a block that is never closed: a fence with a language opens at line " NR " inside it")
		inside = 0
		close(file "." kind) # and this line opens the next block, below
	} else {
		if (kind == "sh" && t ~ /^#/)
			fail(NR, "a line of an sh block that starts with #: write prose outside the block")
		print > (file "." kind)
		next
	}
}
/^ *(```|~~~)/ {
	t = $0
	sub(/^ */, "", t)
	fchar = substr(t, 1, 1)
	match(t, fchar == "`" ? "^`+" : "^~+")
	flen = RLENGTH
	kind = substr(t, flen + 1)
	sub(/^[ \t]+/, "", kind)
	sub(/[ \t].*$/, "", kind)
	if (kind == "")
		kind = "text"
	if (kind != "sh" && kind != "console" && kind != "text")
		fail(NR, "a ```" kind " block: a block is sh (run), console (run and compared), or text or no language (not run)")
	file = sprintf("%s/%02d", dir, ++n)
	printf "" > (file "." kind)
	print section > (file ".section")
	print NR > (file ".line")
	close(file ".section")
	close(file ".line")
	inside = 1
	opened = NR
	next
}
/^#+ / {
	section = $0
	sub(/^#+ +/, "", section)
}
END {
	if (inside)
		fail(opened, "a block that is never closed")
	exit bad
}
