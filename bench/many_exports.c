/* The code behind the generated DLL's exports: each export name is an alias of one of
   these, so the DLL stays small however many names it exports. */
#define TARGET(n)                             \
  __declspec(noinline) int Target##n(int x) { \
    return x * (n + 3) + n;                   \
  }
TARGET(0)
TARGET(1)
TARGET(2)
TARGET(3)
TARGET(4)
TARGET(5)
TARGET(6)
TARGET(7)
TARGET(8)
TARGET(9)
TARGET(10)
TARGET(11)
TARGET(12)
TARGET(13)
TARGET(14)
TARGET(15)
