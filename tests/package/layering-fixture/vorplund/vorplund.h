// A program header.
#pragma once
