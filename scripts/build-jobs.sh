#!/usr/bin/env bash
# How many compile jobs the scripts' builds run: ORVALDIN_JOBS, or the processors but
# at most six, since the machine is shared.
n=$(nproc)
echo "${ORVALDIN_JOBS:-$((n < 6 ? n : 6))}"
