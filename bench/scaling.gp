# Draws time per call against library size, both axes logarithmic, one
# panel per operation: the library, its floor, the peer, and the library's
# time at the smallest size grown in proportion to the tracks (flat for a
# call whose work does not grow), so that growth beyond linear leaves that
# line at a glance.
#
#   gnuplot -e "datafile='F'; outfile='O.svg'; machine='M'" bench/scaling.gp
#
# datafile is what pbk_bench --plot writes: the arrays panel_title and
# floor_title and one datablock per panel, $p1 .. $pN, of lines
# "N library floor peer linear" in nanoseconds per call.

load datafile

set encoding utf8
set terminal svg size 1400,780 dynamic noenhanced font "sans,11" background "white"
set output outfile

set logscale xy
# The sizes measured end the x axis; headroom above the lines keeps the key
# off them.
set autoscale xfix
set offsets graph 0.04, graph 0.04, graph 0.2, graph 0.02
set format x "%.0s%c"
set format y "%.0s %cs"
set mxtics 10
set grid xtics ytics lc rgb "#dddddd"
set key inside left top Left reverse font ",8" samplen 2 spacing 0.85 noopaque
set border 3
set tics nomirror
set tics font ",9"

cols = 4
rows = (panels + cols - 1) / cols
set multiplot layout rows, cols \
  title sprintf("Time per call against tracks in the library (%s)", machine) font ",13"

do for [i = 1:panels] {
  set title panel_title[i] font ",11"
  set xlabel "tracks" font ",9" offset 0,0.5
  set ylabel "time per call" font ",9" offset 1,0
  block = sprintf("$p%d", i)
  plot block using 1:($2 * 1e-9) with linespoints lw 2 pt 7 ps 0.6 lc rgb "#1f5fbf" \
         title "library", \
       block using 1:($3 * 1e-9) with linespoints lw 1.5 dt 2 pt 6 ps 0.6 lc rgb "#2a9d3a" \
         title floor_title[i], \
       block using 1:($4 * 1e-9) with linespoints lw 1.5 pt 4 ps 0.6 lc rgb "#d2691e" \
         title "peer", \
       block using 1:($5 * 1e-9) with lines lw 1 dt 3 lc rgb "#888888" \
         title "linear from the smallest size"
}
unset multiplot
