#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Where the time of an exchange goes, seen from the device: a pseudo-terminal device that
# answers one character time after each command and, after SECONDS, prints the median gaps
# between the bytes of an exchange (b1..b4 the tuning word, cmd the command) and from its
# answer to the next exchange. Its first line of output is the device path to wire, e.g. as
# wine's COM5 (bench/wine_line_bench.sh shows how). Usage: exchange_gaps.py SECONDS
import os, pty, time, sys, select, tty, statistics
m, s = pty.openpty()
tty.setraw(s)
print(os.ttyname(s), flush=True)
c = 10/9600
log = []
word = 0
answers = []
end = time.monotonic() + float(sys.argv[1])
while time.monotonic() < end:
    r,_,_ = select.select([m],[],[],0.5)
    if not r: continue
    data = os.read(m, 256)
    now = time.monotonic()
    for b in data:
        log.append((now, b))
        if b == 0xAA and word >= 4:
            word = 0
            t = now + c  # answer one character time after the command is complete
            while time.monotonic() < t: pass
            os.write(m, bytes([178]))
            answers.append(time.monotonic())
        else:
            word += 1
# analyse: exchanges
ex = []
i = 0
bytes_ = log
# group by 5
gaps = {k: [] for k in ['b1b2','b2b3','b3b4','b4cmd','ans_next']}
ai = 0
for k in range(0, len(log) - 5, 5):
    t = [log[k+j][0] for j in range(5)]
    gaps['b1b2'].append(t[1]-t[0]); gaps['b2b3'].append(t[2]-t[1]); gaps['b3b4'].append(t[3]-t[2]); gaps['b4cmd'].append(t[4]-t[3])
for a, k in zip(answers, range(5, len(log), 5)):
    gaps['ans_next'].append(log[k][0] - a)
for k, v in gaps.items():
    v = v[5:-5]
    if v: print(k, "median %.3f ms  p90 %.3f ms" % (statistics.median(v)*1000, sorted(v)[int(len(v)*0.9)]*1000), file=sys.stderr)
per = [log[k+5][0]-log[k][0] for k in range(0, len(log)-10, 5)][5:-5]
print("per exchange median %.3f ms" % (statistics.median(per)*1000), file=sys.stderr)
