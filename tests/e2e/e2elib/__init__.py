"""Helpers of the end-to-end suite: processes, display, sound server, peers and checks.

Standard library only, so that the suite runs with the system's /usr/bin/python3.
"""
