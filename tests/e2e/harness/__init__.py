"""End-to-end test harness: the real shell under Xvfb, in private namespaces, against local servers."""
