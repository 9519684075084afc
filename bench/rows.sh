# The rows every benchmark script prints, for them to source: figure, ours, the peer or floor, the
# unit, their ratio, the goal on the ratio ("<= X", "< X", "= X", ">= X" or "") and whether it is
# met. The two figures are shown as given, or in the printf format ROW_FIGURES (such as %10.1f).
rows=()
row() {
	rows+=("$(awk -v f="$1" -v o="$2" -v p="$3" -v u="$4" -v g="$5" -v fig="${ROW_FIGURES:-%10s}" 'BEGIN {
		r = o / p
		split(g, goal, " ")
		met = goal[1] == "<=" ? r <= goal[2] : goal[1] == "<" ? r < goal[2] : \
			goal[1] == "=" ? r == goal[2] : goal[1] == ">=" ? r >= goal[2] : -1
		printf "%-48s " fig " " fig " %-4s %7.3f  %-8s %s\n", f, o, p, u, r, g,
			met < 0 ? "" : met ? "met" : "MISSED"
	}')")
}
