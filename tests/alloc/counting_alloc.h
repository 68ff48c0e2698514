/* Control of the test allocator that replaces malloc, calloc, realloc and
 * free (and the aligned variants) for the whole process. */
#ifndef PBK_COUNTING_ALLOC_H
#define PBK_COUNTING_ALLOC_H

#ifdef __cplusplus
extern "C" {
#endif

/* Blocks allocated and not yet freed, over the life of the process. */
long alloc_live_blocks(void);

/* From now on, count allocation attempts and make the k-th one (k >= 1)
 * fail with NULL; every other attempt succeeds. */
void alloc_arm(long k);

/* Stops failing; returns the number of attempts made since alloc_arm. */
long alloc_disarm(void);

#ifdef __cplusplus
}
#endif

#endif
